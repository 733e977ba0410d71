/*
 * Tells chords that carry text from plain typing; Shift alone does not make one.
 */
#include "window/qt/KeyChord.h"

#include <QKeyEvent>

bool IsCharacterChord(const QKeyEvent *event)
{
    constexpr Qt::KeyboardModifiers chord = Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier;
    return event->type() == QEvent::KeyPress && (event->modifiers() & chord) && !event->text().isEmpty();
}
