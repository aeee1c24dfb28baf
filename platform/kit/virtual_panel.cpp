// The small "Virtual start box" panel: the switches of the virtual start box for an
// operator trying the program without the hardware, and its lamp.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/kit/interface_kit.h"

namespace kestrune::kit {

namespace {

const char* const kInputNames[kInputCount] = {
    "0  RM contact", "1  Start armed", "2  Start button", "3  Capture (goal)",
    "4  Capture (split)", "5  Capture", "6", "7",
};

class VirtualPanel : public QWidget {
public:
    // WA_DeleteOnClose deletes the panel when it is closed, which nulls the QPointer in panel(),
    // so the next show_virtual_panel builds a fresh one.
    VirtualPanel() {
        setObjectName("Virtual start box");
        setWindowTitle("Virtual start box");
        setAttribute(Qt::WA_DeleteOnClose);
        auto* grid = new QGridLayout(this);
        plugged_ = new QCheckBox("Plugged in", this);
        plugged_->setObjectName("Check_plugged");
        grid->addWidget(plugged_, 0, 0, 1, 2);
        // Each toggle changes the box, whose observer calls refresh; refresh blocks signals, so
        // this round trip does not toggle the box again.
        connect(plugged_, &QCheckBox::toggled, this, [](bool on) {
            if (on)
                virtual_start_box().plug();
            else
                virtual_start_box().unplug();
        });
        for (int i = 0; i < kInputCount; ++i) {
            auto* cb = new QCheckBox(kInputNames[i], this);
            cb->setObjectName(QString("Check_input_%1").arg(i));
            grid->addWidget(cb, 1 + i, 0);
            // i is captured by value, so each check box drives its own input index.
            connect(cb, &QCheckBox::toggled, this, [i](bool on) { virtual_start_box().set_input(i, on); });
            inputs_[size_t(i)] = cb;
        }
        lamp_ = new QLabel(this);
        lamp_->setObjectName("Label_lamp");
        lamp_->setAlignment(Qt::AlignCenter);
        lamp_->setMinimumWidth(80);
        // The lamp spans rows 1 and 2 of the second column, beside the first two inputs.
        grid->addWidget(lamp_, 1, 1, 2, 1);
        refresh();
    }

    void refresh() {
        const VirtualStartBox& box = virtual_start_box();
        const QSignalBlocker b0(plugged_);
        plugged_->setChecked(box.plugged());
        for (int i = 0; i < kInputCount; ++i) {
            const QSignalBlocker b(inputs_[size_t(i)]);
            inputs_[size_t(i)]->setChecked(box.input(i));
        }
        // Only output 0 drives the lamp; the other outputs are not shown.
        const bool lamp = box.output(0);
        lamp_->setText(lamp ? "Lamp ON" : "Lamp off");
        lamp_->setStyleSheet(lamp ? "background: yellow; color: black;" : "background: grey; color: white;");
    }

private:
    QCheckBox* plugged_ = nullptr;
    std::array<QCheckBox*, kInputCount> inputs_{};
    QLabel* lamp_ = nullptr;
};

QPointer<VirtualPanel>& panel() {
    static QPointer<VirtualPanel> p;
    return p;
}

}  // namespace

void show_virtual_panel() {
    // The observer is set only when a panel is built, and it checks panel() because the panel may
    // have been closed and deleted since.
    if (!panel()) {
        panel() = new VirtualPanel;
        virtual_start_box().set_observer([] {
            if (panel()) panel()->refresh();
        });
    }
    // An existing panel is shown again and brought to the front, not duplicated.
    panel()->show();
    panel()->raise();
}

}  // namespace kestrune::kit
