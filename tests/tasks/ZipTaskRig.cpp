#include "ZipTaskRig.h"

namespace ziptest
{
namespace
{
wxString Wide(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}
} // namespace

ZipTaskRig::ZipTaskRig(const gf::test::RigConfig& rig, const ZipTarget& target)
    : m_rig(rig), m_server(rig.server(target.key)), m_target(target), m_run(m_owner)
{
    m_owner.SetServerRecord(Record());
}

ServerInfo ZipTaskRig::Record() const
{
    ServerInfo record;
    record.IDServer = 1;
    record.Protocol = m_target.protocol;
    record.Url = m_rig.host();
    record.port = m_server.port;
    record.ServerUser = m_rig.user();
    record.ServerPass = m_rig.password();
    record.comment.clear();
    record.PassiveMode = true;
    return record;
}

wxString ZipTaskRig::RemotePath(const std::string& relative) const
{
    // FTP names the data root absolutely after the host's "/", SFTP by the path.
    std::string root = m_server.remoteRoot;
    if (m_target.protocol == PR_SFTP)
        root = root.substr(1);
    if (root == "/")
        root.clear();
    return Wide((root.empty() ? "" : root + "/") + relative + "/");
}

CommTaskerDat* ZipTaskRig::NewTask(const std::string& remote, const std::vector<ZipSelection>& entries,
                                   const std::string& localFolder, const std::string& archive)
{
    ServerInfo record = Record();
    CommTaskerDat* task = m_owner.CreateTaskDat(TT_GETZIP, &record, nullptr, nullptr, -1);
    if (!task)
        return nullptr;
    m_run.Watch(*task);
    for (const ZipSelection& selected : entries)
    {
        const std::string& name = selected.name;
        const bool folder = !name.empty() && name.back() == '/';
        FtpFileInfo entry;
        entry.Init(Wide(folder ? name.substr(0, name.size() - 1) : name),
                   wxULongLongNative(selected.size),
                   wxDateTime::Now(), folder, false, -1, false);
        task->GetFileInfoList().push_back(entry);
    }
    task->SetRemote(RemotePath(remote), wxString());
    task->SetLocal(Wide(localFolder), Wide(archive));
    return task;
}

} // namespace ziptest
