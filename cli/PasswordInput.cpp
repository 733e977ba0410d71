/*
 * Collects one password line, byte by byte, in the caller's buffer, and words where it came from.
 * Bytes go to take() until it returns false or input ends. Then finish() is called once, as it may
 * shorten the count, and leaves a terminated password or a wiped buffer.
 */
#include "cli/PasswordInput.h"

#include "files/SecretWipe.h"
#include "l10n/Translate.h"

#include <algorithm>

std::string PasswordSource::from() const
{
    if (kind == Descriptor)
        return Fill(Tr(" from descriptor %1"), { std::to_string(fd) });
    if (kind == File && file == "-")
        return Tr(" from standard input");
    return kind == File ? Fill(Tr(" from '%1'"), { file }) : std::string();
}

PasswordLine::PasswordLine(unsigned char (&password)[KEY_SIZE])
    : m_password(password)
{
}

bool PasswordLine::take(unsigned char c)
{
    // Set before the newline test, so an empty line reads as an empty password, not as NoInput.
    m_any = true;
    if (c == '\n')
        return false;
    // Too long even without a CR: the rest is not read.
    if (++m_length > KEY_SIZE) {
        m_tooLong = true;
        return false;
    }
    m_endsInCr = c == '\r';
    m_nul = m_nul || c == 0;
    // A KEY_SIZE-th byte is counted but not stored: it may be the CR, and the terminator needs the
    // last place.
    if (m_kept < KEY_SIZE - 1)
        m_password[m_kept++] = c;
    return true;
}

PasswordStatus PasswordLine::finish(bool failed)
{
    PasswordStatus status = PasswordStatus::Read;
    if (failed)
        status = PasswordStatus::Failed;
    else if (m_tooLong)
        status = PasswordStatus::TooLong;
    else if (!m_any)
        status = PasswordStatus::NoInput;
    // A line from a Windows text file ends in CR LF.
    if (m_endsInCr)
        --m_length;
    if (status == PasswordStatus::Read && m_length > KEY_SIZE - 1)
        status = PasswordStatus::TooLong;
    else if (status == PasswordStatus::Read && m_nul)
        status = PasswordStatus::HasNul;
    // For "ab" and a CR, m_kept is 3 and m_length 2, so the zero replaces the CR.
    m_password[std::min(m_kept, m_length)] = 0;
    if (status != PasswordStatus::Read)
        WipeSecret(m_password, sizeof m_password);
    return status;
}
