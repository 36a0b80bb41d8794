/*
 * Main window. It lays out fixed-position controls recorded by IDC id, runs start-up in
 * OnInitDialog, and drives a BurnSlots object that owns the burn workers. BurnSlots reports back
 * through SlotStatusChanged, CountersChanged and BurnsIdle. Each of these posts its work as a
 * queued call, so widgets change only inside the window's event loop. Device notifications, the
 * Update and Refresh buttons and the language radios call into BurnSlots, then re-run
 * ApplyButtonRule or ApplyTexts. Control finds widgets by id, so CreateControls must have placed a
 * control before anything reads it.
 */
#include "update_app/update_dialog.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <system_error>
#include <utility>

#include "update_app/hex_image.h"
#include "update_app/mouse_static.h"
#include "update_app/update_config.h"

namespace qv519::update {

namespace {

QString Q(std::string_view text) {
    // The explicit length is needed because a string_view need not end in a terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The template's 410 x 241 dialog units, in pixels.
constexpr int kWindowWidth = 615;
constexpr int kWindowHeight = 392;

}  // namespace

CVT31K508_MP_TOOLDlg::CVT31K508_MP_TOOLDlg(UpdateDialogSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)) {
    // slots_ is built before any control exists and is given this window as its report target.
    // setup_ is already moved in, so its backend and options are the ones used.
    slots_ = std::make_unique<BurnSlots>(*setup_.backend, *this, setup_.burnOptions);
    CreateControls();
}

CVT31K508_MP_TOOLDlg::~CVT31K508_MP_TOOLDlg() {
    // The workers report to this window: end them while it still exists.
    slots_.reset();
}

void CVT31K508_MP_TOOLDlg::CreateControls() {
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Each widget is parented to the window and stored in controls_ under its id. It is returned
    // so that hidden can wrap the call.
    const auto place = [this](int id, QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(x, y, w, h);
        controls_[id] = widget;
        return widget;
    };
    const auto hidden = [](QWidget* widget) { widget->hide(); };

    place(IDC_MODEL_GROUP, new QGroupBox(this), 12, 8, 591, 66);
    auto* model = new QLabel(this);
    model->setTextFormat(Qt::PlainText);
    place(IDC_MODEL_TEXT, model, 26, 32, 563, 28);

    // Grid example: k = 5 gives column 1 and row 1, so the square sits at x 26 + 160 = 186 and y
    // 90 + 160 = 250.
    for (int k = 0; k < kSlotCount; ++k) {
        auto* square = new CMouseStatic(this);
        squares_[static_cast<std::size_t>(k)] = square;
        // Slot 1 is the one shown; the others keep their place in a 4 x 4 grid, hidden.
        place(IDC_FIRST_SLOT + k, square, 26 + (k % 4) * 160, 90 + (k / 4) * 160,
              CMouseStatic::kSquareSize, CMouseStatic::kSquareSize);
        if (k > 0) {
            hidden(square);
        }
    }

    hidden(place(IDC_VERSION_GROUP, new QGroupBox(this), 196, 86, 196, 110));
    hidden(place(IDC_TOOL_NAME, new QLabel(Q(kToolName), this), 208, 108, 172, 22));
    hidden(place(IDC_TOOL_VERSION, new QLabel(Q(kToolVersion), this), 208, 134, 172, 22));
    hidden(place(IDC_BUILD_LINE, new QLabel(this), 208, 160, 172, 22));

    hidden(place(IDC_LANGUAGE_GROUP, new QGroupBox(this), 404, 86, 199, 110));
    const std::pair<int, int> radios[] = {{IDC_ENGLISH, LANGUAGE_ENGLISH},
                                          {IDC_SIMPLIFIED_CHINESE, LANGUAGE_SIMPLIFIED_CHINESE},
                                          {IDC_TRADITIONAL_CHINESE, LANGUAGE_TRADITIONAL_CHINESE}};
    int y = 108;
    for (const auto& [id, language] : radios) {
        auto* radio = new QRadioButton(this);
        hidden(place(id, radio, 416, y, 176, 24));
        y += 28;
        // The index is copied into the lambda, so clicking a radio switches the language at once.
        connect(radio, &QRadioButton::clicked, this,
                [this, language = language] { SetLanguage(language); });
    }

    hidden(place(IDC_BURN_GROUP, new QGroupBox(this), 196, 206, 196, 96));
    hidden(place(IDC_SUCCESS_LABEL, new QLabel(this), 208, 228, 110, 24));
    hidden(place(IDC_SUCCESS_COUNT, new QLabel(QStringLiteral("0"), this), 320, 228, 60, 24));
    hidden(place(IDC_FAIL_LABEL, new QLabel(this), 208, 262, 110, 24));
    hidden(place(IDC_FAIL_COUNT, new QLabel(QStringLiteral("0"), this), 320, 262, 60, 24));

    settingsButton_ = new QPushButton(this);
    hidden(place(IDC_SETTINGS, settingsButton_, 404, 206, 96, 32));
    // Settings and Refresh start disabled, and ApplyButtonRule keeps them that way.
    settingsButton_->setEnabled(false);
    refreshButton_ = new QPushButton(this);
    hidden(place(IDC_REFRESH, refreshButton_, 507, 206, 96, 32));
    refreshButton_->setEnabled(false);
    connect(refreshButton_, &QPushButton::clicked, this, &CVT31K508_MP_TOOLDlg::OnRefresh);
    // The settings dialog is not part of this window; the button stays hidden and disabled,
    // as every button rule keeps it.

    updateButton_ = new QPushButton(this);
    place(IDC_UPDATE, updateButton_, 463, 290, 140, 40);
    // The default button reacts to Enter. accept is also overridden to call OnUpdate, so Enter
    // starts a burn instead of closing the window.
    updateButton_->setDefault(true);
    connect(updateButton_, &QPushButton::clicked, this, &CVT31K508_MP_TOOLDlg::OnUpdate);
    exitButton_ = new QPushButton(this);
    place(IDC_EXIT, exitButton_, 463, 340, 140, 40);
    // Exit goes through reject, which refuses to close while a burn runs. Escape takes the same
    // path.
    connect(exitButton_, &QPushButton::clicked, this, &CVT31K508_MP_TOOLDlg::reject);
}

void CVT31K508_MP_TOOLDlg::OnInitDialog() {
    // Device notifications come to this window from now on.
    if (setup_.notifier) {
        // Started first, so devices that arrive during the rest of start-up are still reported.
        setup_.notifier->start([this](DeviceEvent event) { OnDeviceChange(event); });
    }
    // __DATE__ is the compile date, joined to the literal by the preprocessor.
    static_cast<QLabel*>(Control(IDC_BUILD_LINE))->setText(QStringLiteral("Build in " __DATE__));

    // The language is fixed before any message box, so CheckFirmwareFile's warnings already use
    // it. The radio checked below matches it.
    languageIndex_ = LanguageIndexFromLocale(setup_.locale);
    slots_->SetLanguage(languageIndex_);
    const int radio = languageIndex_ == LANGUAGE_SIMPLIFIED_CHINESE    ? IDC_SIMPLIFIED_CHINESE
                      : languageIndex_ == LANGUAGE_TRADITIONAL_CHINESE ? IDC_TRADITIONAL_CHINESE
                                                                       : IDC_ENGLISH;
    static_cast<QRadioButton*>(Control(radio))->setChecked(true);

    // Tahoma, 16 pixels of cell height; fontconfig picks its stand-in and the CJK fallback.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);

    // ShowNoDevice shows the no-device state before any device has been scanned.
    slots_->ShowNoDevice();

    const StartupConfig config = ReadStartupConfig(setup_.configFile);
    firmwarePath_ = config.firmwarePath;
    // This may show modal message boxes and create the image file before the window is shown.
    CheckFirmwareFile();
    modelText_ = config.modelText;

    // The workers start before they receive settings or the serial table, and before any device is
    // attached.
    slots_->StartWorkers();

    BurnSettings settings;
    settings.firmwarePath = firmwarePath_;
    settings.normalVid = kDefaultNormalVid;
    settings.normalPid = kDefaultNormalPid;
    settings.sensorDirection = config.sensorDirection;
    // Whatever config.ini holds, serial numbers advance after each burn.
    settings.serialIncrease = true;
    slots_->SetSettings(settings);
    slots_->FillSerialTable(config.serialBase);

    // Scanned twice before attaching, the same sequence Refresh uses.
    slots_->ScanDevices();
    slots_->ScanDevices();
    // Runs after modelText_ is set, so the model label is filled in the same pass.
    ApplyTexts();
    slots_->AttachNewDevices();
}

void CVT31K508_MP_TOOLDlg::CheckFirmwareFile() {
    const std::string caption(kWarningCaption);
    // With an empty path, the prefix adds nothing and only the prompt is shown.
    if (firmwarePath_.empty()) {
        setup_.services->ShowMessage(
            UpdateUiServices::ICON_WARNING, caption,
            firmwarePath_ + std::string(Text(languageIndex_, TEXT_SELECT_FIRMWARE)));
        return;
    }
    std::error_code ec;
    if (!std::filesystem::exists(firmwarePath_, ec)) {
        setup_.services->ShowMessage(
            UpdateUiServices::ICON_WARNING, caption,
            firmwarePath_ + std::string(Text(languageIndex_, TEXT_NOT_EXIST)));
        return;
    }
    // Conversion runs only when no image file exists beside the HEX file. An existing one is used
    // without being compared to the HEX file.
    if (!std::filesystem::exists(BinPathFor(firmwarePath_), ec)) {
        const HexLoad load = ConvertHexToBin(firmwarePath_);
        // HEX_OK and HEX_BIN_NOT_WRITTEN carry no message, so those results show nothing.
        if (!load.message.empty()) {
            setup_.services->ShowMessage(UpdateUiServices::ICON_ERROR, "Error", load.message);
        }
    }
}

void CVT31K508_MP_TOOLDlg::ApplyTexts() {
    setWindowTitle(Q(Text(languageIndex_, TEXT_TITLE)));
    const std::pair<int, TextId> rows[] = {
        {IDC_ENGLISH, TEXT_ENGLISH},
        {IDC_TRADITIONAL_CHINESE, TEXT_TRADITIONAL_CHINESE},
        {IDC_SIMPLIFIED_CHINESE, TEXT_SIMPLIFIED_CHINESE},
        {IDC_LANGUAGE_GROUP, TEXT_LANGUAGE_SETTING},
        {IDC_VERSION_GROUP, TEXT_VERSION},
        {IDC_BURN_GROUP, TEXT_BURN_NUMBER},
        {IDC_SUCCESS_LABEL, TEXT_SUCCESS_LABEL},
        {IDC_FAIL_LABEL, TEXT_FAIL_LABEL},
        {IDC_MODEL_GROUP, TEXT_PRODUCT_MODEL},
        {IDC_SETTINGS, TEXT_SETTINGS},
        {IDC_UPDATE, TEXT_UPDATE},
        {IDC_EXIT, TEXT_EXIT},
        {IDC_REFRESH, TEXT_REFRESH},
    };
    for (const auto& [id, row] : rows) {
        const QString text = Q(Text(languageIndex_, row));
        QWidget* control = Control(id);
        // The setter is chosen by widget type. Radios and push buttons are QAbstractButton, groups
        // get a title and labels get text. The count labels are not in the table, so their numbers
        // survive a language change.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(text);
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            group->setTitle(text);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(text);
        }
    }
    // The model text is shown as plain text and is the same in every language.
    static_cast<QLabel*>(Control(IDC_MODEL_TEXT))->setText(QString::fromStdString(modelText_));
}

void CVT31K508_MP_TOOLDlg::SetLanguage(int languageIndex) {
    languageIndex_ = languageIndex;
    // slots_ gets the language too, so the status lines it builds follow it.
    slots_->SetLanguage(languageIndex);
    ApplyTexts();
}

void CVT31K508_MP_TOOLDlg::ApplyButtonRule(ButtonMoment moment) {
    // Update is always left enabled and Settings and Refresh always disabled; only Exit depends on
    // the moment.
    settingsButton_->setEnabled(false);
    refreshButton_->setEnabled(false);
    updateButton_->setEnabled(true);
    switch (moment) {
        case AFTER_DEVICE_CHANGE:
        case BURNS_IDLE:
            // An idle report can be overtaken by a new Update: Exit follows the slots.
            exitButton_->setEnabled(!slots_->AnyBurning());
            break;
        case BURN_STARTED:
            exitButton_->setEnabled(false);
            break;
    }
}

void CVT31K508_MP_TOOLDlg::OnDeviceChange(DeviceEvent event) {
    // An arrival only attaches new devices and a completed removal only detaches removed ones.
    // Either way the button rule runs afterwards.
    switch (event) {
        case DeviceEvent::ARRIVAL:
            slots_->ScanDevices();
            slots_->AttachNewDevices();
            break;
        case DeviceEvent::REMOVAL_COMPLETE:
            slots_->ScanDevices();
            slots_->DetachRemovedDevices();
            break;
    }
    ApplyButtonRule(AFTER_DEVICE_CHANGE);
}

void CVT31K508_MP_TOOLDlg::OnUpdate() {
    // Buttons change only if at least one slot actually started.
    if (slots_->StartReadySlots() > 0) {
        ApplyButtonRule(BURN_STARTED);
    }
}

// Unlike a device notification, this only attaches. Removed devices are not detached and the
// button rule is not re-applied.
void CVT31K508_MP_TOOLDlg::OnRefresh() {
    slots_->ScanDevices();
    slots_->ScanDevices();
    slots_->AttachNewDevices();
}

QWidget* CVT31K508_MP_TOOLDlg::Control(int id) const {
    const auto found = controls_.find(id);
    // An unknown id gives nullptr. Callers cast and dereference the result directly, so they rely
    // on the id having been placed in CreateControls.
    return found == controls_.end() ? nullptr : found->second;
}

void CVT31K508_MP_TOOLDlg::SlotStatusChanged(int slot, const SlotStatus& status,
                                             std::uint64_t sequence) {
    // The status is copied into the lambda, so the caller's object may be gone before the call
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this, slot, status, sequence] {
            auto& shown = shownSequence_.at(static_cast<std::size_t>(slot));
            // Only a newer report is shown. If reports 7 and then 6 are delivered for one slot, 6
            // is dropped, so a late stale report cannot overwrite a fresher square. at() throws
            // for a slot outside the array.
            if (sequence > shown) {
                shown = sequence;
                squares_.at(static_cast<std::size_t>(slot))->SetStatus(status);
            }
        },
        Qt::QueuedConnection);
}

void CVT31K508_MP_TOOLDlg::CountersChanged(int successCount, int failCount) {
    // The counts are shown as given, and the last delivered call wins.
    QMetaObject::invokeMethod(
        this,
        [this, successCount, failCount] {
            static_cast<QLabel*>(Control(IDC_SUCCESS_COUNT))
                ->setText(QString::number(successCount));
            static_cast<QLabel*>(Control(IDC_FAIL_COUNT))->setText(QString::number(failCount));
        },
        Qt::QueuedConnection);
}

void CVT31K508_MP_TOOLDlg::BurnsIdle(bool /*slotReady*/) {
    // slotReady is ignored. The rule reads AnyBurning when the queued call runs, not when the
    // report was made.
    QMetaObject::invokeMethod(
        this, [this] { ApplyButtonRule(BURNS_IDLE); }, Qt::QueuedConnection);
}

void CVT31K508_MP_TOOLDlg::reject() {
    // Both checks are needed: a disabled Exit, or any slot still burning, blocks closing by Exit
    // or Escape.
    if (!exitButton_->isEnabled() || slots_->AnyBurning()) {
        return;
    }
    QDialog::reject();
}

void CVT31K508_MP_TOOLDlg::accept() {
    // Enter, or anything else that accepts the dialog, starts the ready slots instead of closing.
    OnUpdate();
}

void CVT31K508_MP_TOOLDlg::contextMenuEvent(QContextMenuEvent* event) {
    // There is no window menu to extend: the about item lives in the context menu.
    QMenu menu(this);
    menu.addSeparator();
    menu.addAction(Q(kAboutMenuText), this, &CVT31K508_MP_TOOLDlg::ShowAbout);
    menu.exec(event->globalPos());
}

void CVT31K508_MP_TOOLDlg::ShowAbout() {
    QMessageBox about(QMessageBox::NoIcon, Q(kAboutTitle), Q(kAboutText), QMessageBox::Ok, this);
    // The OK button's text is replaced with the fixed text, whatever the language.
    about.button(QMessageBox::Ok)->setText(Q(kAboutOk));
    about.exec();
}

}  // namespace qv519::update
