#pragma once
// Form_Kestrune_SpeakerCard, "Kestrune HDMI SpeakerCard": a printable card of one heat
// (event, heat name and number, start time, length, and the six boxes with their numbers
// in racing colours and the dogs' names). The registration window fills it; its own menu
// prints it as an image of its client area. Loaded on first use; closing unloads it.
#include <QMainWindow>
#include <array>
#include <string>

class QGroupBox;
class QLabel;

namespace kestrune {

class PictureBox;

class Form_Kestrune_SpeakerCard : public QMainWindow {
    Q_OBJECT
public:
    ~Form_Kestrune_SpeakerCard() override;

    static Form_Kestrune_SpeakerCard* Loaded();
    // Loads the card (hidden) when it is not loaded; nullptr while the program is ending.
    static Form_Kestrune_SpeakerCard* Load();

    // Paints box number i + 1 into picture i.
    void fill_Boxes();
    // The Print menu item: printer dialog when asked for, progress window, Print_Me.
    void item_print_Click();
    // Prints the card's client area as a page, at its own size, 300 twips from the left and
    // 1200 from the top. False when nothing was printed (the failure is reported).
    bool Print_Me();

    QLabel* Label_event() const { return Label_event_; }
    QLabel* Label_heat_name() const { return Label_heat_name_; }
    QLabel* Label_heat_num() const { return Label_heat_num_; }
    QLabel* Label_start() const { return Label_start_; }
    QLabel* Label_length() const { return Label_length_; }
    QLabel* Label_dog_name(int i) const { return Label_dog_name_.at(size_t(i)); }  // 0 to 5
    PictureBox* Picture_box(int i) const { return Picture_box_.at(size_t(i)); }      // 0 to 5
    PictureBox* Picture1() const { return Picture1_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    Form_Kestrune_SpeakerCard();

    QLabel* Label_event_ = nullptr;
    QLabel* Label_heat_name_ = nullptr;
    QLabel* Label_heat_num_ = nullptr;
    QLabel* Label_start_ = nullptr;
    QLabel* Label_length_ = nullptr;
    QGroupBox* Frame_dogs_ = nullptr;
    std::array<PictureBox*, 6> Picture_box_{};
    std::array<QLabel*, 6> Label_dog_name_{};
    PictureBox* Picture1_ = nullptr;
};

}  // namespace kestrune
