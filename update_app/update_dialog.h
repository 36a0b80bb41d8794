// CVT31K508_MP_TOOLDlg: the update program's main window. It owns the burn slots and shows
// them: the model box, the status square of slot 1, Update and Exit. The other controls exist
// and get their texts but are never shown.
//
// Workers report through BurnUi; every report is queued to the window's thread, so no widget
// is touched from a worker.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/hid/hid.h"
#include "platform/hotplug/device_notifier.h"
#include "update_app/burn_slots.h"
#include "update_app/languages.h"
#include "update_app/update_ui_services.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv519::update {

class CMouseStatic;

// Control ids, as the burn rules and the settings dialog name them.
enum ControlId : int {
    IDC_UPDATE = 1,
    IDC_EXIT = 2,
    IDC_FIRST_SLOT = 1000,  // 1000-1015: the status squares of slots 1-16
    IDC_SETTINGS = 1016,
    IDC_MODEL_TEXT = 1017,
    IDC_MODEL_GROUP = 1021,
    IDC_VERSION_GROUP = 1022,
    IDC_LANGUAGE_GROUP = 1023,
    IDC_BURN_GROUP = 1024,
    IDC_SIMPLIFIED_CHINESE = 1025,
    IDC_TRADITIONAL_CHINESE = 1026,
    IDC_ENGLISH = 1027,
    IDC_TOOL_NAME = 1028,
    IDC_TOOL_VERSION = 1029,
    IDC_BUILD_LINE = 1030,
    IDC_SUCCESS_LABEL = 1031,
    IDC_FAIL_LABEL = 1032,
    IDC_SUCCESS_COUNT = 1033,
    IDC_FAIL_COUNT = 1034,
    IDC_REFRESH = 1044,
};

struct UpdateDialogSetup {
    HidBackend* backend = nullptr;         // required; outlives the window
    UpdateUiServices* services = nullptr;  // required; outlives the window
    // Device arrival and removal; none in tests that call OnDeviceChange themselves.
    std::unique_ptr<DeviceNotifier> notifier;
    std::filesystem::path configFile;  // config.ini as start-up reads it
    std::string locale;                // decides languageIndex
    BurnSlots::Options burnOptions;
};

class CVT31K508_MP_TOOLDlg : public QDialog, public BurnUi {
    Q_OBJECT

  public:
    explicit CVT31K508_MP_TOOLDlg(UpdateDialogSetup setup, QWidget* parent = nullptr);
    ~CVT31K508_MP_TOOLDlg() override;

    // The start-up sequence; run once before the window is shown.
    void OnInitDialog();

    // Any device-change notification: scan, attach or detach, then the button rule.
    void OnDeviceChange(DeviceEvent event);
    void OnUpdate();
    void OnRefresh();
    void SetLanguage(int languageIndex);

    QWidget* Control(int id) const;
    CMouseStatic* StatusSquare(int slot) const {
        return squares_.at(static_cast<std::size_t>(slot));
    }
    BurnSlots& burnSlots() { return *slots_; }
    int languageIndex() const { return languageIndex_; }
    const std::string& firmwarePath() const { return firmwarePath_; }
    const std::string& modelText() const { return modelText_; }

    // BurnUi: queued to the window's thread.
    void SlotStatusChanged(int slot, const SlotStatus& status, std::uint64_t sequence) override;
    void CountersChanged(int successCount, int failCount) override;
    void BurnsIdle(bool slotReady) override;

  public slots:
    // Exit, Escape and the window's close box: refused while a burn runs, so that no keyboard
    // is left half-written.
    void reject() override;
    // Enter presses Update.
    void accept() override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    enum ButtonMoment { AFTER_DEVICE_CHANGE, BURN_STARTED, BURNS_IDLE };

    void CreateControls();
    void ApplyTexts();
    void ApplyButtonRule(ButtonMoment moment);
    void CheckFirmwareFile();
    void ShowAbout();

    UpdateDialogSetup setup_;
    std::unique_ptr<BurnSlots> slots_;
    int languageIndex_ = LANGUAGE_ENGLISH;
    std::string firmwarePath_;
    std::string modelText_;

    std::map<int, QWidget*> controls_;
    std::array<CMouseStatic*, kSlotCount> squares_{};
    std::array<std::uint64_t, kSlotCount> shownSequence_{};
    QPushButton* updateButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
};

}  // namespace qv519::update
