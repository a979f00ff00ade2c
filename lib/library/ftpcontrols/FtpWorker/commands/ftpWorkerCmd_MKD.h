#ifndef GF_FTPWORKER_FTPWORKERCMDMKD_H
#define GF_FTPWORKER_FTPWORKERCMDMKD_H

#include "ftpWorkerCmdBase.h"

// Creates the remote folder named by the job's file name inside the job's
// folder (job type 13). A folder that is there already counts as made: the
// job ends done with conflict result 3. Also run by the folder upload on
// its own handle for each folder it makes.
class ftpWorkerCmdMkd : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdMkd(FtpCurlInfo* curl);
    ~ftpWorkerCmdMkd() override;

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

    bool TestFolderExists();
    bool TestFolderExistsSFTP();

    // For a folder inside one this walk has just made: it cannot be there
    // yet, and over FTP the test costs a login of its own.
    void SkipExistenceTest() { m_skipExistenceTest = true; }
    // True when this command's MKD made the folder.
    bool Created() const { return m_created; }

private:
    typedef bool (ftpWorkerCmdMkd::*ExistenceTest)();

    bool FolderExists() { return (this->*m_existenceTest)(); }
    int CreateFolder();
    int AfterRefusal(int result);
    void LogAlreadyThere() const;

    ExistenceTest m_existenceTest = nullptr;
    bool m_skipExistenceTest = false;
    bool m_created = false;
};

#endif
