#include "window/qt/LimitedLineEdit.h"

#include "window/qt/KeyChord.h"

#include <QApplication>
#include <QKeyEvent>
#include <QValidator>

#include <iconv.h>
#include <langinfo.h>
#include <string.h>

#include <algorithm>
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
        if (!LimitedLineEdit::HoldsControlCharacter(input) && m_pEdit->FitsLimit(input))
            return Acceptable;
        m_pEdit->Refuse();
        return Invalid;
    }

private:
    LimitedLineEdit *m_pEdit;
};

namespace {

void Wipe(QByteArray &bytes)
{
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// One character at a time into the locale's bytes. Each character is
// converted on its own, the converter back in its first state after it, so
// that a start of the text gives a start of its bytes.
class LocalEncoder {
public:
    LocalEncoder()
    {
        // Qt takes every locale to be UTF-8; the terminal does not, and the
        // command line takes its bytes as they come.
        const char *codeset = nl_langinfo(CODESET);
        if (codeset && strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0)
            m_converter = iconv_open(codeset, "UTF-8");
    }
    ~LocalEncoder()
    {
        if (m_converter != kNone)
            iconv_close(m_converter);
    }
    LocalEncoder(const LocalEncoder &) = delete;
    LocalEncoder &operator=(const LocalEncoder &) = delete;

    // Writes the bytes of one character to out; their count, or -1 when the
    // character has none in the locale's character set.
    qsizetype Encode(QStringView character, char *out, std::size_t room)
    {
        QByteArray utf8 = character.toUtf8();
        qsizetype size = -1;
        if (m_converter == kNone) {
            if (static_cast<std::size_t>(utf8.size()) <= room) {
                memcpy(out, utf8.constData(), static_cast<std::size_t>(utf8.size()));
                size = utf8.size();
            }
        } else {
            char *in = utf8.data();
            std::size_t inLeft = static_cast<std::size_t>(utf8.size());
            char *next = out;
            std::size_t outLeft = room;
            if (iconv(m_converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1)
                && iconv(m_converter, nullptr, nullptr, &next, &outLeft) != static_cast<std::size_t>(-1))
                size = next - out;
            else
                iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        }
        Wipe(utf8);
        return size;
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t m_converter = kNone;
};

} // namespace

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
    bool whole = false;
    QByteArray bytes = LocalBytes(text, m_nLimit, &whole);
    Wipe(bytes);
    return whole;
}

bool LimitedLineEdit::HoldsControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    });
}

void LimitedLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (!IsCharacterChord(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The same keys without their text: the field's own bindings match on
    // the keys alone, and there is nothing left to type.
    QKeyEvent keys(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
        event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(), event->count(),
        event->device());
    QLineEdit::keyPressEvent(&keys);
    event->setAccepted(keys.isAccepted());
}

QByteArray LimitedLineEdit::LocalBytes(QStringView text, qsizetype limit, bool *whole)
{
    LocalEncoder encoder;
    QByteArray bytes;
    // Reserved once: a buffer that grew would leave copies behind.
    bytes.reserve(limit > 0 ? limit : text.size() * 4 + 4);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype units = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        char character[32];
        const qsizetype size = encoder.Encode(text.mid(i, units), character, sizeof character);
        const bool fits = size >= 0 && (limit <= 0 || bytes.size() + size <= limit);
        if (fits)
            bytes.append(character, size);
        explicit_bzero(character, sizeof character);
        if (!fits)
            break;
        i += units;
    }
    if (whole)
        *whole = i == text.size();
    return bytes;
}

void LimitedLineEdit::Refuse()
{
    QApplication::beep();
    emit refused();
}
