// The transform's files on Windows. The source is opened with a share mode
// that lets others read it but not write it for the whole transform (and
// is refused while another program has it open for writing: the sharing
// violation), and delete sharing so that it can be replaced while held.
// The temporary file is created new (CREATE_NEW) beside it, written in
// binary, flushed with FlushFileBuffers and put in place with ReplaceFileW,
// which keeps the replaced file's security, attributes and creation time,
// or MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
// where that is refused: the name never stands empty. Sizes are 64-bit;
// the 4 GiB limit of the format is kept.
#include "files/TransformFiles.h"

#include "files/win32/OwnHandle.h"
#include "files/win32/WideNames.h"
#include "l10n/Translate.h"

#include <windows.h>

#include <random>

namespace {

[[noreturn]] void fail(DWORD error, FileOperation operation, const std::string &name = {})
{
    ThrowFileError(static_cast<int>(error), operation, name);
}

std::string uniqueSuffix()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device random;
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[random() % 36];
    return suffix;
}

class Win32TransformFiles final : public TransformFiles {
public:
    Win32TransformFiles(OwnHandle source, OwnHandle temp, std::string tempPath, std::wstring wideTemp,
        std::wstring wideSource)
        : m_source(std::move(source))
        , m_temp(std::move(temp))
        , m_tempPath(std::move(tempPath))
        , m_wideTemp(std::move(wideTemp))
        , m_wideSource(std::move(wideSource))
    {
    }

    ~Win32TransformFiles() override
    {
        if (m_named)
            discard();
    }

    void check()
    {
        BY_HANDLE_FILE_INFORMATION info { };
        if (!GetFileInformationByHandle(m_source.get(), &info))
            fail(GetLastError(), FileOperation::Length);
        // Another name would keep the old contents; a read-only file is not
        // to be replaced behind its owner's back.
        if (info.nNumberOfLinks > 1)
            throw FileException(FileCause::OtherNames, {}, 0)
                .withReason(Fill(TrN("the file has %1 name", "the file has %1 names", info.nNumberOfLinks),
                    { std::to_string(info.nNumberOfLinks) }));
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            ThrowRefusal(FileCause::AccessDenied, ERROR_ACCESS_DENIED, Tr("the file is read-only"));
        const long long size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32)
            | info.nFileSizeLow);
        CheckSourceSize(size);
        m_length = static_cast<std::uint32_t>(size);
        m_atStart = info.ftLastWriteTime;
    }

    std::uint32_t length() const override { return m_length; }
    const std::string &tempPath() const override { return m_tempPath; }

    void read(unsigned char *into, std::size_t count) override
    {
        while (count > 0) {
            DWORD got = 0;
            if (!ReadFile(m_source.get(), into, static_cast<DWORD>(count), &got, nullptr))
                fail(GetLastError(), FileOperation::Read);
            if (got == 0)
                fail(ERROR_HANDLE_EOF, FileOperation::Read);
            into += got;
            count -= got;
        }
    }

    void write(const unsigned char *data, std::size_t count) override
    {
        while (count > 0) {
            DWORD wrote = 0;
            if (!WriteFile(m_temp.get(), data, static_cast<DWORD>(count), &wrote, nullptr))
                fail(GetLastError(), FileOperation::Write, m_tempPath);
            if (wrote == 0)
                fail(ERROR_DISK_FULL, FileOperation::Write, m_tempPath);
            data += wrote;
            count -= wrote;
        }
    }

    // The share mode keeps every other writer out while we hold the file;
    // what is left to look at is its time, for a writer of another machine
    // on a share that does not keep share modes.
    void checkUnchanged() override
    {
        FILETIME written { };
        if (!GetFileTime(m_source.get(), nullptr, nullptr, &written))
            fail(GetLastError(), FileOperation::ReplaceCheck);
        if (CompareFileTime(&written, &m_atStart) != 0)
            fail(ERROR_SHARING_VIOLATION, FileOperation::ReplaceCheck);
    }

    int flush() override { return FlushFileBuffers(m_temp.get()) ? 0 : static_cast<int>(GetLastError()); }

    // The move is written through: no folder flush is left to the caller.
    std::vector<Leftover> replace(int flushError, bool) override
    {
        if (flushError != 0)
            fail(static_cast<DWORD>(flushError), FileOperation::Flush, m_tempPath);
        checkUnchanged();
        // Closed first: the replace opens it itself.
        if (!m_temp.close())
            fail(GetLastError(), FileOperation::Close);
        if (!ReplaceFileW(m_wideSource.c_str(), m_wideTemp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                nullptr, nullptr)) {
            const DWORD error = GetLastError();
            // Refused where the filesystem or the file does not allow it
            // (no security to carry over, another volume's rules): the
            // move replaces the name in one step too.
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                || !MoveFileExW(m_wideTemp.c_str(), m_wideSource.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                fail(error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? error : GetLastError(),
                    FileOperation::Rename);
        }
        m_named = false;
        m_source.close();
        return {};
    }

    int discard() override
    {
        if (!m_named) {
            m_temp.close();
            return 0;
        }
        m_named = false;
        m_temp.close();
        if (DeleteFileW(m_wideTemp.c_str()))
            return 0;
        const DWORD error = GetLastError();
        // Emptied, so that no copy of the contents stays under its name.
        const OwnHandle again(
            CreateFileW(m_wideTemp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING, 0, nullptr));
        return error != 0 ? static_cast<int>(error) : static_cast<int>(ERROR_ACCESS_DENIED);
    }

private:
    OwnHandle m_source;
    OwnHandle m_temp;
    std::string m_tempPath;
    std::wstring m_wideTemp;
    std::wstring m_wideSource;
    std::uint32_t m_length = 0;
    FILETIME m_atStart { };
    bool m_named = true;
};

} // namespace

TransformFiles::~TransformFiles() = default;

std::unique_ptr<TransformFiles> TransformFiles::open(const std::string &path, const std::string &folder,
    const std::string &tempName, Refusal &refusal, int &error)
{
    refusal = Refusal::None;
    const std::wstring wideSource = LongPath(path);
    OwnHandle source(CreateFileW(wideSource.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source) {
        error = static_cast<int>(GetLastError());
        refusal = Refusal::Source;
        return nullptr;
    }
    // A folder does not open without backup semantics; a device, a pipe
    // or a console does, and is refused here.
    if (GetFileType(source.get()) != FILE_TYPE_DISK) {
        error = ERROR_ACCESS_DENIED;
        refusal = Refusal::Source;
        return nullptr;
    }

    OwnHandle temp;
    std::string tempPath;
    std::wstring wideTemp;
    for (int attempt = 0; attempt < 100 && !temp; ++attempt) {
        tempPath = folder + tempName + (attempt == 0 ? std::string() : uniqueSuffix());
        wideTemp = LongPath(tempPath);
        temp = OwnHandle(CreateFileW(wideTemp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!temp) {
            error = static_cast<int>(GetLastError());
            // Taken (a folder of that name, a file being removed, too);
            // any other failure is the folder's and is final.
            const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                || (error == ERROR_ACCESS_DENIED && GetFileAttributesW(wideTemp.c_str()) != INVALID_FILE_ATTRIBUTES);
            if (!taken)
                break;
        }
    }
    if (!temp) {
        refusal = Refusal::Temp;
        return nullptr;
    }
    auto files = std::make_unique<Win32TransformFiles>(
        std::move(source), std::move(temp), tempPath, wideTemp, wideSource);
    files->check();
    return files;
}
