#include "LimitedLineEdit.h"

#include <QApplication>
#include <QStringEncoder>
#include <QValidator>

#include <string.h>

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
    QByteArray bytes = LocalBytes(text);
    const bool fits = bytes.size() <= m_nLimit;
    // The text may be a password.
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return fits;
}

QByteArray LimitedLineEdit::LocalBytes(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::System);
    return encoder.encode(text);
}

void LimitedLineEdit::Refuse()
{
    QApplication::beep();
    emit refused();
}
