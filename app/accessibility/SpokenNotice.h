#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace orvex {

// A sentence that a screen reader speaks when it appears, while the keyboard focus stays where it is: a
// widget that paints nothing and that assistive technology sees as a notification named by the
// sentence, shown while the sentence holds. Sighted users read the same outcome elsewhere on screen.
//
// Each sentence is said once: when its window is hidden the notice goes too, so that showing the window
// again replays nothing.
class SpokenNotice : public QWidget {
    Q_OBJECT

public:
    explicit SpokenNotice(QWidget *parent = nullptr);

    // Shows `sentence`, which a screen reader then speaks, followed by `detail`; an empty sentence hides
    // the notice. The sentence already shown says nothing again: for a state that holds.
    void say(const QString &sentence, const QString &detail = {});
    // Says `sentence` (then `detail`) even when it is the one shown: for something that happened again.
    void tell(const QString &sentence, const QString &detail = {});
    QString sentence() const { return isHidden() ? QString() : accessibleName(); }

protected:
    void hideEvent(QHideEvent *event) override;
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
