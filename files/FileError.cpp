#include "files/FileError.h"

#include "l10n/Translate.h"

#include <cerrno>
#include <cstdint>
#include <limits>

namespace {

const char *messageTemplate(FileCause cause)
{
    switch (cause) {
    case FileCause::Generic:
        break;
    case FileCause::FileNotFound:
        return TrLater("%1 was not found.");
    case FileCause::BadPath:
        return TrLater("%1 contains an invalid path.");
    case FileCause::TooManyOpenFiles:
        return TrLater("%1 could not be opened because there are too many open files.");
    case FileCause::AccessDenied:
        return TrLater("Access to %1 was denied.");
    case FileCause::InvalidFile:
        return TrLater("An invalid file handle was associated with %1.");
    case FileCause::RemoveCurrentDir:
        return TrLater("%1 could not be removed because it is the current directory.");
    case FileCause::DirectoryFull:
        return TrLater("%1 could not be created because the directory is full.");
    case FileCause::BadSeek:
        return TrLater("Seek failed on %1");
    case FileCause::HardIO:
        return TrLater("A hardware I/O error was reported while accessing %1.");
    case FileCause::SharingViolation:
        return TrLater("A sharing violation occurred while accessing %1.");
    case FileCause::LockViolation:
        return TrLater("A locking violation occurred while accessing %1.");
    case FileCause::DiskFull:
        return TrLater("Disk full while accessing %1.");
    case FileCause::EndOfFile:
        return TrLater("An attempt was made to access %1 past its end.");
    case FileCause::FolderKeepsFiles:
        return TrLater("The file's folder lets no file in it be removed or renamed (it is append-only or "
                       "immutable), so the file cannot be replaced. Nothing was changed.");
    case FileCause::OtherNames:
        return TrLater(
            "The file has more than one name (a hard link), and the other names would keep its old "
            "contents. Nothing was changed.");
    }
    return TrLater("An unknown error occurred while accessing %1.");
}

} // namespace

std::string FileErrorMessage(FileCause cause, const std::string &fileName)
{
    std::string text = Tr(messageTemplate(cause));
    const std::string name = fileName.empty() ? std::string(Tr("an unnamed file")) : fileName;
    const auto at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

FileException::FileException(FileCause cause, std::string fileName, int osError)
    : m_cause(cause)
    , m_fileName(std::move(fileName))
    , m_osError(osError)
    , m_message(FileErrorMessage(m_cause, m_fileName))
{
}

std::string LeftoverText(const Leftover &leftover)
{
    if (leftover.oldContents)
        return Fill(Tr("The file was replaced, but its old contents stay in %1, which could not be removed."),
            { leftover.path });
    return Fill(Tr("The temporary file %1 could not be removed; it was left empty."), { leftover.path });
}

FileException &FileException::withLeftover(const Leftover &leftover)
{
    // Two appends, not " " + text: GCC 12 at -O3 warns falsely (-Wrestrict)
    // on the temporary that the concatenation makes.
    m_message += ' ';
    m_message += LeftoverText(leftover);
    return *this;
}

void ThrowFileError(int error, FileOperation operation, const std::string &name)
{
    throw FileException(FileCauseFromSystemError(error, operation), name, error);
}

void ThrowRefusal(FileCause cause, int error, const std::string &reason)
{
    throw FileException(cause, {}, error).withReason(reason);
}

void CheckSourceSize(long long size)
{
    constexpr auto kMost = std::numeric_limits<std::uint32_t>::max();
    if (size >= 0 && static_cast<unsigned long long>(size) <= kMost)
        return;
    ThrowRefusal(FileCause::EndOfFile, kFileTooLargeError,
        Fill(TrN("the file is %1 byte; at most %2 can be scrambled",
                 "the file is %1 bytes; at most %2 can be scrambled", static_cast<unsigned long long>(size)),
            { std::to_string(size), std::to_string(kMost) }));
}
