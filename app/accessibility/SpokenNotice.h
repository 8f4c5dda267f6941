#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace orvex {

// The one way a window tells a screen reader of something that happened (an outcome, a state that
// changed) while the keyboard focus stays where it is: a widget that paints nothing, in which each sentence
// said is a notification of its own, named by the sentence and the application's own. A screen reader speaks
// it once, when it is said, and alone (in a dialog too); sighted users read the same outcome elsewhere on
// screen.
//
//     auto *outcome = new SpokenNotice(this);      // anywhere in the window
//     outcome->say(QStringLiteral("Saved."));      // spoken now
//     outcome->say(QStringLiteral("Saved."));      // still standing: nothing
//     outcome->tell(QStringLiteral("Saved."));     // happened again: spoken again
//     outcome->say(QString());                     // taken back: the next "Saved." is spoken
//
// What is said while the window (or any widget around the notice) is hidden is spoken to no one, and
// when the window hides the notice is withdrawn, so that showing the window again does not say it again.
// For what must be said while the application's windows are hidden there is SpokenNoticeWindow.
class SpokenNotice : public QWidget {
    Q_OBJECT

public:
    explicit SpokenNotice(QWidget *parent = nullptr);

    // Says `sentence` now, followed by `detail`, unless they are what was said last, which stands until
    // another sentence or an empty one takes its place; an empty sentence says nothing.
    void say(const QString &sentence, const QString &detail = {});
    // Says `sentence` (and `detail`) now even when it is what was said last: for what happened again.
    void tell(const QString &sentence, const QString &detail = {});
    // The sentence that stands: the last one said, empty when taken back.
    QString sentence() const { return sentence_; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    // The sentence that stood no longer shows; its words stay a while for a screen reader still behind.
    void retire();

    QString sentence_;
    QString detail_;
    // The sentence that stands, shown while it stands.
    QPointer<QWidget> utterance_;
};

// A window of its own for a notice, never drawn and never given the keyboard or the pointer: for what must
// be said while the application's windows are hidden. It shows while it speaks and goes a few seconds
// later.
class SpokenNoticeWindow : public QWidget {
    Q_OBJECT

public:
    SpokenNoticeWindow();

    // As SpokenNotice::tell().
    void tell(const QString &sentence, const QString &detail = {});
    QString sentence() const { return notice_->sentence(); }

private:
    SpokenNotice *notice_;
    QTimer expiry_;
};

} // namespace orvex
