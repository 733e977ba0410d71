#include "FittingLineEdit.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace {

// QLineEdit keeps this much room on either side of its text, and one pixel
// for the cursor after it; past that it scrolls.
constexpr int kLineEditMargin = 2;
constexpr int kCursorRoom = 1;

class FitValidator : public QValidator {
public:
    explicit FitValidator(FittingLineEdit *edit)
        : QValidator(edit)
        , m_edit(edit)
    {
    }

    State validate(QString &input, int &) const override
    {
        return m_edit->Fits(input) ? Acceptable : Invalid;
    }

private:
    FittingLineEdit *m_edit;
};

} // namespace

FittingLineEdit::FittingLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new FitValidator(this));
}

bool FittingLineEdit::Fits(const QString &text) const
{
    QString shown;
    switch (echoMode()) {
    case QLineEdit::Normal:
        shown = text;
        break;
    case QLineEdit::NoEcho:
        return true;
    case QLineEdit::Password:
    case QLineEdit::PasswordEchoOnEdit:
        // One mask character for every UTF-16 unit, as QLineEdit shows it.
        shown = QString(
            text.size(), QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this)));
        break;
    }

    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents
        = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const int room = contents.width() - 2 * kLineEditMargin;
    return qRound(QFontMetricsF(font()).horizontalAdvance(shown)) + kCursorRoom <= room;
}
