#include "accessibility/SpokenNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTimer>

#include <chrono>

namespace orvex {

namespace {

// One sentence said: a widget of its own for each, so that a screen reader that comes late to the
// sentence's showing still reads that sentence, and not the one said after it (which it reads at that
// one's own showing).
class Utterance final : public QWidget {
public:
    Utterance(const QString &sentence, const QString &detail, QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Drawn nowhere, yet on screen while shown: a screen reader passes over what is not showing.
        setGeometry(0, 0, 1, 1);
        setAccessibleName(sentence);
        setAccessibleDescription(detail);
        hide();
    }
};

// A screen reader speaks a notification when it comes to show; Qt gives plain widgets no such role.
class UtteranceAccessible final : public QAccessibleWidget {
public:
    explicit UtteranceAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}

    // The application's own, as a desktop notification is: Orca reads a notification inside a dialog
    // after the dialog's title and all its loose texts, and one of the application alone.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
};

QAccessibleInterface *utteranceFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("QWidget") && dynamic_cast<Utterance *>(object))
        return new UtteranceAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// How long a sentence that no longer stands keeps its words: a screen reader behind its events may still
// ask for them.
constexpr std::chrono::seconds retiredUtteranceLifetime{10};

// How long a notice's own window stays: long enough for a screen reader to have read it.
constexpr std::chrono::seconds noticeWindowLifetime{5};

} // namespace

SpokenNotice::SpokenNotice(QWidget *parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&utteranceFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
}

void SpokenNotice::say(const QString &sentence, const QString &detail) {
    if (sentence == sentence_ && detail == detail_)
        return;
    tell(sentence, detail);
}

void SpokenNotice::tell(const QString &sentence, const QString &detail) {
    sentence_ = sentence;
    detail_ = detail;
    retire();
    if (sentence.isEmpty())
        return;
    // Coming to show is what a screen reader speaks: each sentence shows anew.
    utterance_ = new Utterance(sentence, detail, this);
    // Shown inside a hidden window it would be spoken when the window shows, long after it happened.
    if (isVisible())
        utterance_->show();
}

void SpokenNotice::retire() {
    if (!utterance_)
        return;
    utterance_->hide();
    QTimer::singleShot(retiredUtteranceLifetime, utterance_.data(), &QObject::deleteLater);
    utterance_.clear();
}

void SpokenNotice::hideEvent(QHideEvent *event) {
    // Hidden with what is around it: withdrawn, so that it does not show (and speak) with it again.
    if (utterance_)
        utterance_->hide();
    QWidget::hideEvent(event);
}

SpokenNoticeWindow::SpokenNoticeWindow() : notice_(new SpokenNotice(this)) {
    // Mapped without the window manager, the keyboard or the pointer, transparent and out of sight: a
    // screen reader speaks its notice all the same.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(-16, -16, 1, 1);
    expiry_.setSingleShot(true);
    expiry_.setInterval(noticeWindowLifetime);
    connect(&expiry_, &QTimer::timeout, this, &QWidget::hide);
}

void SpokenNoticeWindow::tell(const QString &sentence, const QString &detail) {
    // Shown first: only a notice in a shown window comes to show.
    show();
    notice_->tell(sentence, detail);
    expiry_.start();
}

} // namespace orvex
