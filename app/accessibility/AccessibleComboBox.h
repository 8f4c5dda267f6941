#pragma once

#include <QComboBox>

namespace orvex {

// A combo box whose list, once open, is read with its highlighted item. Qt reports the item's focus
// before the list's own, and Orca, finding no selection it can read on a Qt list, then says only how
// many items the list holds.
class AccessibleComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void showPopup() override;
};

} // namespace orvex
