#pragma once

#include <QCheckBox>

class QKeyEvent;

namespace orvex {

// A check box for a choice this machine may not offer (a translation engine it cannot run). While
// unavailable it keeps its Tab stop, so that a screen reader still reaches it and reads why (its
// accessible description), but it is exposed as disabled and no click, key or assistive action changes
// it: the box stays as the owner set it.
class OptionalCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit OptionalCheckBox(const QString &text, QWidget *parent = nullptr);

    bool isAvailable() const { return available_; }
    void setAvailable(bool available);

protected:
    bool hitButton(const QPoint &position) const override;
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool available_ = true;
};

} // namespace orvex
