/*
 * Shows the note or else the status, and refits the font whenever the text is set or the label
 * resized.
 */
#include "ui/StatusLabel.h"

#include <QFontMetrics>

void StatusLabel::setStatus(const QString &status)
{
    setText(note_.isEmpty() ? status : note_);
    fit();
}

void StatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void StatusLabel::fit()
{
    // Starts from the parent's font, not the label's own, which may already be shrunk; so the text
    // grows back when there is room.
    QFont shown = parentWidget() ? parentWidget()->font() : font();
    const int designSize = shown.pixelSize();
    for (int size = designSize; size >= kSmallestFont; --size) {
        shown.setPixelSize(size);
        if (QFontMetrics(shown).horizontalAdvance(text()) <= contentsRect().width())
            break;
    }
    if (shown != font())
        setFont(shown);
}
