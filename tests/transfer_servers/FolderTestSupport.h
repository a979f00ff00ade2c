#ifndef GF_TESTS_TRANSFER_SERVERS_FOLDERTESTSUPPORT_H
#define GF_TESTS_TRANSFER_SERVERS_FOLDERTESTSUPPORT_H

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "StreamObject.h"
#include "RigServers.h"
#include "TransferRig.h"

namespace transfertest
{

// Every FTP server of the rig that keeps files on disk, and sshd.
inline const FileServer kFolderServers[] = {
    {"vsftpd", PR_FTP},
    {"proftpd", PR_FTP},
    {"pureftpd", PR_FTP},
    {"sshd", PR_SFTP},
};

// A folder tree: relative path -> bytes for a file, "/" appended to the
// path of a folder (no bytes), "@" appended to a link (its target).
typedef std::map<std::string, std::string> Tree;

// What is on disk below root (root itself not included).
Tree ReadTree(const std::string& root);
// Makes the tree below root (which must exist).
void WriteTree(const std::string& root, const Tree& tree);
// Makes the tree below a server folder, owned by the rig's test user.
void WriteTree(const ServerFolder& folder, const std::string& below, const Tree& tree);
// The lines that tell two trees apart, "" when they are equal.
std::string TreeDifference(const Tree& expected, const Tree& actual);

// The names tree every server must carry both ways.
Tree NamesTree();

// The jobs the engine was told about, in the order of their first notice.
std::vector<size_t> JobsSeen(EngineRun& run);
// Waits (bounded) until count jobs have reached a final state; false when
// they did not in time.
bool WaitForFinalJobs(EngineRun& run, size_t count, std::chrono::milliseconds limit);
// Waits (bounded) until the job's state is the given one.
bool WaitForJobState(EngineRun& run, size_t job, StateType state, std::chrono::milliseconds limit);

// A stream object that records what the walk and the file jobs hand it.
class RecordingStream : public StreamObject
{
public:
    bool AppendData(const wxString& name, char* data, unsigned long length) override;
    bool AppendFolder(const wxString& name) override;

    std::vector<std::string> Folders() const;
    std::map<std::string, std::string> Files() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_folders;
    std::map<std::string, std::string> m_files;
};

} // namespace transfertest

#endif
