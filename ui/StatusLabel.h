#pragma once
// The status bar's one panel: the session's status text, or a note in its
// place (a file saved, the code page names were read in) until the note is
// cleared. A text wider than the panel is set in a smaller font, down to
// kSmallestFont pixels, so that the whole text reads at the design size
// without hovering; only a longer one (a long file name) is cut, and
// hovering shows it whole.

#include <QLabel>

class StatusLabel : public QLabel {
public:
    static constexpr int kSmallestFont = 8;
    using QLabel::QLabel;
    // Shows `status`, or the note while there is one.
    void setStatus(const QString &status);
    void setNote(const QString &note) { note_ = note; }
    void clearNote() { note_.clear(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    QString note_;
};
