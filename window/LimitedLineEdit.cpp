#include "window/LimitedLineEdit.h"

#include <QApplication>
#include <QValidator>

#include <iconv.h>
#include <langinfo.h>
#include <string.h>

#include <cerrno>

// QLineEdit asks its validator about every change and takes an invalid one
// back, the whole of it: a paste is refused as one.
class LimitValidator : public QValidator {
public:
    explicit LimitValidator(LimitedLineEdit *edit)
        : QValidator(edit)
        , m_pEdit(edit)
    {
    }

    State validate(QString &input, int &) const override
    {
        if (m_pEdit->FitsLimit(input))
            return Acceptable;
        m_pEdit->Refuse();
        return Invalid;
    }

private:
    LimitedLineEdit *m_pEdit;
};

LimitedLineEdit::LimitedLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new LimitValidator(this));
}

void LimitedLineEdit::SetLimitText(qsizetype bytes)
{
    m_nLimit = bytes;
}

bool LimitedLineEdit::FitsLimit(const QString &text) const
{
    if (m_nLimit <= 0)
        return true;
    bool ok = true;
    QByteArray bytes = LocalBytes(text, &ok);
    const bool fits = ok && bytes.size() <= m_nLimit;
    // The text may be a password.
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return fits;
}

QByteArray LimitedLineEdit::LocalBytes(QStringView text, bool *ok)
{
    if (ok)
        *ok = true;
    // Qt takes every locale to be UTF-8; the terminal does not, and the
    // command line takes its bytes as they come.
    const char *codeset = nl_langinfo(CODESET);
    QByteArray utf8 = text.toUtf8();
    if (!codeset || strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return utf8;
    const iconv_t converter = iconv_open(codeset, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return utf8;
    // No character set takes more than four bytes for a character that
    // UTF-8 writes in one.
    QByteArray bytes(utf8.size() * 4 + 4, Qt::Uninitialized);
    char *in = utf8.data();
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    char *out = bytes.data();
    std::size_t outLeft = static_cast<std::size_t>(bytes.size());
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)
        && iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!converted && ok)
        *ok = false;
    // The text may be a password: no copy is left behind.
    const qsizetype kept = bytes.size() - static_cast<qsizetype>(outLeft);
    explicit_bzero(bytes.data() + kept, outLeft);
    bytes.truncate(kept);
    explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return bytes;
}

void LimitedLineEdit::Refuse()
{
    QApplication::beep();
    emit refused();
}
