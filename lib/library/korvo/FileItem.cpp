/*
 * Describes one item of a transfer, which may be a file, a folder or a text buffer, and answers
 * questions about its size, time, existence and MD5 according to that type. Files are asked on
 * disk at each call, while the hash is computed on first request and then kept. The setters for
 * state, error, job number and reason share one pattern: take the key, change the fields, then let
 * Notify tell the observer if the key moved. Failures show as return values such as -1, 0 or an
 * empty string, not as exceptions of this code's own.
 */
#include "FileItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include <openssl/evp.h>

#include "FtpLog.h"
#include "FtpTextBytes.h"

namespace
{
// Large reads keep the hash close to the disk's (or the cache's) speed.
const size_t kHashBlock = 1 << 20;
// The kernel copies into a page-aligned buffer much faster: a block from
// plain new[] starts a few bytes past a page, and hashing a cached file
// took a quarter longer for it.
const std::align_val_t kHashBlockAlignment{4096};

const wxChar* const kOpenError = wxS("md5:002:File Error Opening/Creating Files.");
const wxChar* const kReadError = wxS("md5:003:File I/O Error -- Note: file cleanup not done.");

// The status of a regular file, links followed: one call where asking
// whether the file exists and then its size or time took two, on every
// reply about the file.
bool StatRegularFile(const wxFileName& name, struct stat* info)
{
    // A folder, a device or a missing path all give false, and then info must not be used.
    return ::stat(Utf8Bytes(name.GetFullPath()).c_str(), info) == 0 && S_ISREG(info->st_mode);
}

struct DigestContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
typedef std::unique_ptr<EVP_MD_CTX, DigestContextFree> DigestContext;

// Memory from the aligned operator new[] must go back through the aligned operator delete[] with
// the same alignment; the default deleter of unique_ptr would not match.
struct HashBlockFree
{
    void operator()(unsigned char* block) const { ::operator delete[](block, kHashBlockAlignment); }
};
typedef std::unique_ptr<unsigned char[], HashBlockFree> HashBlock;

// Left uninitialised: only what a read fills is hashed.
HashBlock NewHashBlock(size_t size)
{
    return HashBlock(static_cast<unsigned char*>(::operator new[](size, kHashBlockAlignment)));
}

// Owns one descriptor and closes it once, on early returns too. A negative value means there is
// none, so a failed open can be wrapped as it is.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // False when closing reports an error.
    bool Close()
    {
        const int fd = m_fd;
        // Given up before the close, even if that fails: the destructor would otherwise close the
        // number again, which another thread may have received by then.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Writes the high half of each byte first, so 0xAF becomes "af"; the 16 bytes of an MD5 give 32
// lowercase characters.
std::string HexDigest(const unsigned char* digest, unsigned int length)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i)
    {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

// Returns null when the context cannot be created or MD5 cannot be started, so callers check one
// thing for both.
DigestContext StartMD5()
{
    DigestContext context(EVP_MD_CTX_new());
    if (context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        context.reset();
    return context;
}

std::string FinishMD5(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return std::string();
    return HexDigest(digest, length);
}

std::string MD5OfBytes(const std::string& bytes)
{
    DigestContext context = StartMD5();
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1)
        return std::string();
    return FinishMD5(context.get());
}

void LogHashError(const wxChar* code)
{
    FTP_LOG(TS_ERROR, wxS("md5 error: %s"), code);
}

// The text up to its first zero character.
wxString UpToZero(const wxString& text)
{
    const size_t zero = text.find(wxUniChar(0));
    return zero == wxString::npos ? text : text.substr(0, zero);
}

// The text in the C library's multibyte encoding; false when a character
// cannot be encoded.
bool LocalBytes(const wxString& text, std::string* bytes)
{
    const std::wstring wide = text.ToStdWstring();
    const wchar_t* source = wide.c_str();
    std::mbstate_t state = std::mbstate_t();
    // The first pass only counts the bytes, without the final zero, and finds characters that
    // cannot be encoded. The second pass writes them, hence the extra byte in the vector and the
    // fresh state and source.
    const size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1))
        return false;
    std::vector<char> out(length + 1);
    source = wide.c_str();
    state = std::mbstate_t();
    std::wcsrtombs(out.data(), &source, out.size(), &state);
    bytes->assign(out.data(), length);
    return true;
}
} // namespace

FileItem::FileItem(unsigned long id, const wxFileName& name, EFileType type,
                   const std::string& permissions)
{
    Init(id, name, type, permissions);
}

FileItem::FileItem() = default;

// Sets these four fields and nothing else: a hash, state or error the item already has stays.
void FileItem::Init(unsigned long id, const wxFileName& name, EFileType type,
                    const std::string& permissions)
{
    m_type = type;
    m_permissions = permissions;
    m_id = id;
    m_fileName = name;
}

// A buffer counts its UTF-8 bytes before the first zero character, so "é" has size 2. A file that
// is missing or not regular gives -1, which keeps it apart from an empty file with 0.
int64_t FileItem::GetSize() const
{
    switch (m_type)
    {
    case FT_BUFFER:
        return static_cast<int64_t>(Utf8Bytes(UpToZero(m_buffer)).size());
    case FT_FILE:
    {
        struct stat info;
        if (!StatRegularFile(m_fileName, &info))
            return -1;
        return static_cast<int64_t>(info.st_size);
    }
    case FT_FOLDER:
    case FT_OTHER:
        return 0;
    }
    return 0;
}

wxString FileItem::GetFullName() const
{
    if (m_type == FT_FOLDER)
    {
        // A folder's own name is its last directory component: "/a/b/" gives "b", and the root,
        // which has none, gives an empty text.
        const wxArrayString& dirs = m_fileName.GetDirs();
        return dirs.empty() ? wxString() : dirs.Last();
    }
    return m_fileName.GetFullName();
}

wxString FileItem::GetFullPath(wxPathFormat format) const
{
    return m_fileName.GetFullPath(format);
}

wxString FileItem::GetPath(int flags, wxPathFormat format) const
{
    return m_fileName.GetPath(flags, format);
}

const wxArrayString& FileItem::GetDirs() const
{
    return m_fileName.GetDirs();
}

wxString FileItem::GetExt(bool lower) const
{
    return lower ? m_fileName.GetExt().Lower() : m_fileName.GetExt();
}

// Seconds since the epoch, with 0 for an unknown time. A buffer has no stored time and reports the
// current one, so two calls can differ.
long FileItem::GetModificationTime() const
{
    wxDateTime when;
    switch (m_type)
    {
    case FT_FILE:
    {
        struct stat info;
        return StatRegularFile(m_fileName, &info) ? static_cast<long>(info.st_mtime) : 0;
    }
    case FT_FOLDER:
        if (!FileExists())
            return 0;
        when = m_fileName.GetModificationTime();
        break;
    case FT_BUFFER:
        when = wxDateTime::Now();
        break;
    case FT_OTHER:
        return 0;
    }
    return when.IsValid() ? static_cast<long>(when.GetTicks()) : 0;
}

bool FileItem::FileExists() const
{
    switch (m_type)
    {
    case FT_FOLDER:
        return m_fileName.DirExists();
    case FT_FILE:
        return m_fileName.FileExists();
    case FT_OTHER:
    case FT_BUFFER:
        return false;
    }
    return false;
}

bool FileItem::IsWritable() const
{
    // Compares the permission text given to the item and does not ask the disk; "0644" and even
    // "666" count as not writable.
    return m_permissions == "0666";
}

// The first successful result is kept, so utf8 matters only for the call that computes it, and a
// file changed on disk later keeps its old hash here. A failed calculation leaves the hash empty,
// and the next call tries again.
std::string FileItem::GetHash(bool utf8)
{
    switch (m_type)
    {
    case FT_BUFFER:
        if (m_hash.empty())
            CalculateMD5Buffer(utf8);
        return m_hash;
    case FT_FILE:
        if (m_hash.empty())
            CalculateMD5();
        return m_hash;
    case FT_FOLDER:
        m_hash.clear();
        return m_hash;
    case FT_OTHER:
        return m_hash;
    }
    return m_hash;
}

bool FileItem::CalculateMD5()
{
    if (m_fileName.FileExists())
        m_hash = CalculateMD5(m_fileName.GetFullPath());
    if (m_hash.empty())
        m_error = -1;
    return !m_hash.empty();
}

// Hashes the file block by block and returns an empty string on any failure, so a partial hash
// never gets out.
std::string FileItem::CalculateMD5(const wxString& path)
{
    Fd file(::open(Utf8Bytes(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
    {
        LogHashError(kOpenError);
        return std::string();
    }
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    DigestContext context = StartMD5();
    if (!context)
        return std::string();
    // Sized to the file and left uninitialised: a fresh megabyte per small
    // file (mapped, zeroed, unmapped) cost more than hashing it.
    struct stat info;
    // The extra byte lets a 10-byte file arrive in one read of 11, with a second read that returns
    // 0 at the end. It also keeps the block from being empty: a read of 0 bytes would look like
    // the end of the file, even where a file such as one under /proc reports size 0 but has
    // content. Larger files are capped at kHashBlock.
    const size_t wanted = ::fstat(file.Get(), &info) == 0 && info.st_size >= 0
                              ? static_cast<size_t>(info.st_size) + 1
                              : kHashBlock;
    const size_t size = std::min(wanted, kHashBlock);
    const HashBlock block = NewHashBlock(size);
    for (;;)
    {
        const ssize_t got = ::read(file.Get(), block.get(), size);
        // A signal interrupted the read before it got data; nothing is lost by asking again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            LogHashError(kReadError);
            return std::string();
        }
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), block.get(), static_cast<size_t>(got)) != 1)
            return std::string();
    }
    // Closed by hand because the destructor would drop the error; a failed close counts as a read
    // error and voids the hash.
    if (!file.Close())
    {
        LogHashError(kReadError);
        return std::string();
    }
    return FinishMD5(context.get());
}

// With utf8 false the text is hashed in the C library's locale encoding, so the same text can give
// another hash. If it cannot be encoded, the hash stays as it was.
bool FileItem::CalculateMD5Buffer(bool utf8)
{
    // The bytes the upload sends: the text up to its first zero character.
    const wxString text = UpToZero(m_buffer);
    std::string bytes;
    if (utf8)
        bytes = Utf8Bytes(text);
    else if (!LocalBytes(text, &bytes))
        return false;
    // A text that is not empty but yields no bytes failed to convert; without this check it would
    // get the hash of empty content.
    if (bytes.empty() && !text.empty())
        return false;
    m_hash = MD5OfBytes(bytes);
    return !m_hash.empty();
}

// The result starts and ends with "/". Prefix "up" and subPath "a\b" become "/up/", then
// "/up/a/b", then "/up/a/b/". Backslashes are turned only in subPath, and one leading slash is
// dropped there so that the joint has no double one.
void FileItem::SetRelPath(const wxString& subPath, const wxString& prefix)
{
    if (subPath.empty() && prefix.empty())
    {
        m_relPath = wxS("/");
        return;
    }
    wxString path = prefix;
    if (!path.StartsWith(wxS("/")))
        path.Prepend(wxS("/"));
    if (!path.EndsWith(wxS("/")))
        path += wxS("/");
    if (!subPath.empty())
    {
        wxString sub = subPath;
        sub.Replace(wxS("\\"), wxS("/"));
        if (sub.StartsWith(wxS("/")))
            sub.Remove(0, 1);
        path += sub;
        if (!path.EndsWith(wxS("/")))
            path += wxS("/");
    }
    m_relPath = path;
}

// Callers take the key before they change a field and pass it here after, so the observer sees the
// item with its new values beside the old key. A change that leaves job, state and clean alike is
// not reported.
void FileItem::Notify(const Key& before)
{
    if (m_observer == nullptr)
        return;
    const Key now = GetKey();
    if (now.job != before.job || now.state != before.state || now.clean != before.clean)
        m_observer->OnKeyChanged(*this, before);
}

void FileItem::SetState(EFileItemState state, int error)
{
    // A skipped state is logged but still set: going from 1 to 3 logs, while 1 to 2 or back to 0
    // does not.
    if (static_cast<int>(state) > static_cast<int>(m_state) + 1)
        FTP_LOG_TEXT(TS_ERROR, wxS("Attempt to skip a state."));
    const Key before = GetKey();
    m_state = state;
    // Zero means no news here and keeps an earlier error; SetError(0) is the way to clear it.
    if (error != 0)
        m_error = error;
    Notify(before);
}

void FileItem::SetError(int error)
{
    const Key before = GetKey();
    m_error = error;
    Notify(before);
}

void FileItem::SetJobNum(unsigned long job)
{
    const Key before = GetKey();
    m_jobNumber = job;
    Notify(before);
}

void FileItem::SetReason(int code, int severity, const wxString& text)
{
    const Key before = GetKey();
    m_reasonCode = code;
    m_reasonSeverity = severity;
    m_reasonText = text;
    Notify(before);
}

// Code 0 means no reason: severity and text then come back as 0 and empty, whatever was stored
// with that code.
int FileItem::GetReason(int& severity, wxString& text) const
{
    if (m_reasonCode == 0)
    {
        severity = 0;
        text.clear();
        return 0;
    }
    severity = m_reasonSeverity;
    text = m_reasonText;
    return m_reasonCode;
}

bool FileItem::IsClean() const
{
    // A severity alone is enough to make the item not clean, even with reason code 0.
    return m_error == 0 && m_reasonCode == 0 && m_reasonSeverity == 0;
}

// Adds bits to those already set: flags 5 with bits 2 give 7, or just 2 with reset.
void FileItem::SetFlags(long bits, bool reset)
{
    if (reset)
        m_flags = 0;
    m_flags |= bits;
}

void FileItem::SetSvrModTime(long seconds)
{
    m_serverTime.Set(static_cast<time_t>(seconds));
}

void FileItem::SetBuffer(const wxString& buffer)
{
    m_buffer = buffer;
    // A new content needs a new hash.
    m_hash.clear();
}
