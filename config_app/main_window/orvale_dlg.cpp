/*
 * Hosts the borderless main window: its three bitmap sliders, tray icon, painting, mouse handling
 * and the device link, all sharing one ConfigState. OnInitDialog runs the start-up steps in order,
 * and exec then runs a local event loop until EndDialog leaves it. Painting plays back the
 * BuildMainPaint plan, while Repaint rebuilds that plan only to set slider visibility. Clicks go
 * first to an open effect list, then to an open help pop-up, then to main regions and the keyboard
 * picture. Device arrivals are gathered by a single-shot timer, and DeviceEvents hands its
 * callbacks back through queued calls.
 */
#include "config_app/main_window/orvale_dlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <chrono>
#include <thread>

#include "config_app/image/config_files.h"
#include "config_app/image/factory_reset.h"
#include "config_app/keys/key_record.h"
#include "config_app/main_window/firmware_check.h"
#include "config_app/main_window/keyboard_layout.h"
#include "config_app/main_window/main_paint.h"
#include "config_app/skin/controls/bit_slider.h"
#include "config_app/skin/controls/resource_bitmaps.h"
#include "config_app/skin/controls/splash_screen.h"
#include "config_app/skin/skin_images.h"

namespace qv519 {

namespace {

constexpr int kProfilePauseMs = 50;
constexpr int kBalloonTimeoutMs = 10000;
// Balloon id understood by OnTrayBalloon; any other id is ignored.
constexpr int kNoKeyboardBalloon = 15;
constexpr const char* kNotificationFailedText =
    "Cannot register for Wdm2 class device notification";

QString Q(std::string_view text) {
    // Passes the size explicitly, because a string_view need not end in a NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString PathString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QColor ToQColor(Rgb colour) {
    return QColor(colour.r, colour.g, colour.b);
}

// Where the sliders sit; each sizes itself to its channel bitmap.
constexpr QPoint kBrightnessSliderPos(kBrightnessSliderRect.left, kBrightnessSliderRect.top);
constexpr QPoint kSpeedSliderPos(kSpeedSliderRect.left, kSpeedSliderRect.top);
constexpr QPoint kReportRateSliderPos(kReportRateSliderRect.left, kReportRateSliderRect.top);

}  // namespace

// The sliders are children of the window, and their changes only redraw them; image fields take
// slider values only in RunSave.
COrvaleDlg::COrvaleDlg(OrvaleDlgSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      setup_(std::move(setup)),
      state_(std::make_unique<ConfigState>()),
      macroTable_(std::make_unique<MacroTable>()),
      keyNames_(std::make_unique<KeyNameTable>()),
      link_(*setup_.backend) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(ApplicationIcon());

    speedSlider_ = new CBitSlider(kSpeedSliderId, this);
    brightnessSlider_ = new CBitSlider(kBrightnessSliderId, this);
    reportRateSlider_ = new CBitSlider(kReportRateSliderId, this);
    for (CBitSlider* each : {speedSlider_, brightnessSlider_, reportRateSlider_})
        connect(each, &CBitSlider::sliderChanged, this, [this](int id) {
            // WM_SLIDER_CHANGED: the slider redraws itself; the fields change only on Save.
            const int index = id == kSpeedSliderId ? 0 : id == kBrightnessSliderId ? 1 : 2;
            CBitSlider* changed = slider(id);
            // An unknown id yields nullptr from slider(); the slider redraws only when its value
            // really moved.
            if (changed && changed->value() != lastSliderPositions_[index]) {
                lastSliderPositions_[index] = changed->value();
                changed->update();
            }
        });

    // Single-shot, so a burst of arrivals produces one OnArrivalDue.
    arrivalTimer_.setSingleShot(true);
    connect(&arrivalTimer_, &QTimer::timeout, this, &COrvaleDlg::OnArrivalDue);
}

COrvaleDlg::~COrvaleDlg() {
    // EndDialog has already called Shutdown when the dialog ended that way, so it can run a second
    // time here.
    Shutdown();
}

QString COrvaleDlg::Text(const char* english, const char* chinese) const {
    return QString::fromUtf8(languageId_ == kLanguageChinese ? chinese : english);
}

std::filesystem::path COrvaleDlg::keymapPath() const {
    return setup_.dataDir / kKeymapFileName;
}

std::filesystem::path COrvaleDlg::macroFilePath() const {
    return setup_.dataDir / kMacroFileName;
}

CBitSlider* COrvaleDlg::slider(int controlId) const {
    switch (controlId) {
        case kSpeedSliderId:
            return speedSlider_;
        case kBrightnessSliderId:
            return brightnessSlider_;
        case kReportRateSliderId:
            return reportRateSlider_;
        default:
            return nullptr;
    }
}

void COrvaleDlg::Pause(int ms) {
    // OnArrivalDue raises arrivalPauseServed_ because the timer has already waited, so the first
    // arrival pause inside OnArrival is skipped and the flag dropped; later pauses sleep normally.
    if (ms == kArrivalPauseMs && arrivalPauseServed_) {
        // The arrival timer has already waited, with the event loop running.
        arrivalPauseServed_ = false;
        return;
    }
    // An injected sleeper replaces the real sleep; without one the thread blocks, and with it the
    // event loop.
    if (setup_.sleeper)
        setup_.sleeper(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void COrvaleDlg::OnInitDialog() {
    // Repeat calls do nothing, so start-up happens only once.
    if (initialised_)
        return;
    initialised_ = true;

    // 1-2: language and title.
    languageId_ = ReadLanguageId(setup_.languageFile);
    setWindowTitle(QString::fromUtf8(kWindowTitle));

    // 3: overlays closed, key-map view, sliders placed, the report-rate slider hidden.
    helpOpen_ = false;
    panel_.diyView = false;
    brightnessSlider_->move(kBrightnessSliderPos);
    speedSlider_->move(kSpeedSliderPos);
    reportRateSlider_->move(kReportRateSliderPos);
    reportRateSlider_->hide();

    // 4-5: VER.bin, skin folder, window size from the background.
    fileVersion_ = ReadFileVersion(setup_.programDir / kVersionFileName);
    skinDir_ = PathString(SkinDirectory(setup_.programDir, SkinWindow::MAIN, languageId_));
    setFixedSize(SkinBackgroundSize(skinDir_, Q(kMainBackground.name),
                                    QSize(kMainBackground.width, kMainBackground.height)));

    // 6: no hover, no marks.
    hoveredRegion_ = MAIN_REGION_NONE;
    // Clears every mark before the hover entry, and the hover entry itself holds kNoKey when
    // nothing is under the pointer.
    std::fill(state_->keyMarks.begin(), state_->keyMarks.begin() + kHoverMarkEntry, 0);
    state_->keyMarks[kHoverMarkEntry] = kNoKey;

    // 7: device notifications.
    if (setup_.notifier) {
        const bool started =
            setup_.notifier->start([this](DeviceEvent event) { OnDeviceEvent(event); });
        // A failed registration is reported, but start-up goes on without device notifications.
        if (!started)
            setup_.services->ShowMessage(kWindowTitle, kNotificationFailedText);
    }

    // 8: every section open.
    panel_.lightCollapsed = panel_.gameModeCollapsed = false;
    panel_.reportRateCollapsed = panel_.fourthCollapsed = false;

    // 9: sliders, with the splash in between.
    speedSlider_->setRange(0, kSpeedMax);
    speedSlider_->setSingleStep(1);
    speedSlider_->setPageStep(1);
    brightnessSlider_->setRange(0, kBrightnessMax);
    brightnessSlider_->setSingleStep(1);
    brightnessSlider_->setPageStep(1);
    brightnessSlider_->setValue(1);
    if (setup_.showSplash) {
        CSplashScreen splash(
            PathString(SkinDirectory(setup_.programDir, SkinWindow::SPLASH, languageId_)));
        // The splash is modal and runs its own loop before the report-rate slider is set up.
        splash.exec();
    }
    reportRateSlider_->setRange(0, kReportRateMax);
    reportRateSlider_->setSingleStep(1);
    reportRateSlider_->setPageStep(1);
    reportRateSlider_->setValue(1);

    // 10-12: macros, key names, keymap.bin, snapshot. Failures stay silent, as the files'
    // contract says; the areas then keep what they hold.
    LoadMacroFile(macroFilePath(), *macroTable_);
    InitKeyNameTable(*keyNames_);
    // Emptied before loading, so a failed keymap.bin read leaves empty key records.
    state_->keyRecords = KeyRecords{};
    LoadKeymapFull(keymapPath(), state_->image, state_->keyRecords);
    // Records the state as loaded from the files, before the keyboard is read on top of it.
    Snapshot(*state_);

    // 13: the keyboard, read on top of the file's values.
    DeviceEventHooks hooks;
    hooks.refreshSliders = [this] { SetSlidersFromImage(); };
    hooks.settingsRead = [this] { OnSettingsRead(SETTINGS_FROM_DEVICE); };
    // Only marks the wish; exec reads startedHidden_ to decide between showing the window and
    // showing a tray balloon.
    hooks.hideWindow = [this] { startedHidden_ = true; };
    // Queued invokeMethod runs the call later on the window's event loop, not where DeviceEvents
    // raises it.
    UiPoster post = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    events_ = std::make_unique<DeviceEvents>(
        link_, *state_, std::move(post), [this](std::uint8_t code) { OnKeyEvent(code); },
        std::move(hooks), [this](int ms) { Pause(ms); }, setup_.listenerReadTimeoutMs);
    events_->OpenAtStartup();

    // 14: the tray icon, where the desktop has a notification area.
    trayAvailable_ = setup_.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (trayAvailable_)
        AddTrayIcon();

    // 15-16.
    panel_.effectListOpen = false;
    helpOpen_ = false;
    // Sliders are set again from whatever the device read left in the image, then the window
    // repaints.
    SetSlidersFromImage();
    Repaint();
}

void COrvaleDlg::AddTrayIcon() {
    tray_ = new QSystemTrayIcon(ApplicationIcon(), this);
    tray_->setToolTip(QString::fromUtf8(kWindowTitle));
    trayMenu_ = new QMenu(this);
    trayExit_ = trayMenu_->addAction(Text("Exit", "退出"));
    connect(trayExit_, &QAction::triggered, this, &COrvaleDlg::OnTrayExit);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, &COrvaleDlg::OnTrayActivated);
    tray_->show();
}

int COrvaleDlg::exec() {
    if (!ended_) {
        // The window stays hidden only when both a tray exists and start-up asked to hide.
        if (!trayAvailable_ || !startedHidden_) {
            show();
            raise();
            activateWindow();
        } else {
            // Only the tray icon shows: say why at once rather than leave the user guessing.
            OnTrayBalloon(kNoKeyboardBalloon);
        }
        QEventLoop loop;
        loop_ = &loop;
        // Checked again because something before the loop, such as the balloon, could already have
        // ended the dialog; in that case the loop never starts and exec returns at once.
        if (!ended_)
            loop.exec();
        loop_ = nullptr;
    }
    return endCode_;
}

void COrvaleDlg::EndDialog(int code) {
    // Only the first call counts, so a later one cannot change endCode_.
    if (ended_)
        return;
    ended_ = true;
    endCode_ = code;
    Shutdown();
    hide();
    // loop_ is set only while exec's loop runs; a call made before exec leaves ended_ set and exec
    // then skips its loop.
    if (loop_)
        loop_->exit(code);
}

void COrvaleDlg::Shutdown() {
    // Tray icon gone, notifications unregistered, listener stopped, handles closed.
    arrivalTimer_.stop();
    if (tray_) {
        tray_->hide();
        delete tray_;
        tray_ = nullptr;
    }
    setup_.notifier.reset();
    if (events_)
        events_->Shutdown();
}

void COrvaleDlg::SetSlidersFromImage() {
    brightnessSlider_->setValue(BrightnessSliderPosition(state_->image));
    speedSlider_->setValue(SpeedSliderPosition(state_->image));
    reportRateSlider_->setValue(ReportRateSliderPosition(state_->image));
    // Stores the positions in speed, brightness, report-rate order so the sliderChanged handler
    // redraws only on real moves.
    lastSliderPositions_ = {speedSlider_->value(), brightnessSlider_->value(),
                            reportRateSlider_->value()};
}

void COrvaleDlg::OnSettingsRead(int source) {
    // Queued calls can arrive after the window has ended; they do nothing.
    if (ended_)
        return;
    SetSlidersFromImage();
    // Effects from kFirstDiyEffect onward switch to the DIY view; lower effects leave the current
    // view unchanged.
    if (state_->image.effect() >= kFirstDiyEffect)
        panel_.diyView = true;
    ComputeMarks(state_->image, state_->keyMarks);
    SetSlidersFromImage();
    // The device's settings are written to keymap.bin before the firmware check, which may start
    // the update program.
    WriteKeymapFile(keymapPath(), state_->image, state_->keyRecords);
    Repaint();

    const std::optional<FirmwarePrompt> prompt = FirmwareCheck(
        fileVersion_, state_->firmwareVersion, static_cast<std::uint16_t>(languageId_), source);
    if (prompt && setup_.services->AskOkCancel(prompt->caption, prompt->text))
        StartUpdateProgram();
}

void COrvaleDlg::OnKeyEvent(std::uint8_t code) {
    RunKeyAction(state_->keyRecords, *keyNames_, code, *setup_.shell);
}

void COrvaleDlg::OnDeviceEvent(DeviceEvent event) {
    if (ended_ || !events_)
        return;
    // Any non-arrival event goes to DeviceEvents at once and is followed by a repaint.
    if (event == DeviceEvent::ARRIVAL) {
        // The keyboard needs a moment before it answers; several arrivals in a row (its
        // interfaces, other devices) are served by one look.
        if (!arrivalTimer_.isActive())
            arrivalTimer_.start(setup_.arrivalDelayMs);
        return;
    }
    events_->OnDeviceEvent(event);
    Repaint();
}

void COrvaleDlg::OnArrivalDue() {
    if (ended_ || !events_)
        return;
    // The flag is raised only for the duration of OnArrival and cleared afterwards, even if no
    // arrival pause happened.
    arrivalPauseServed_ = true;
    events_->OnArrival();
    arrivalPauseServed_ = false;
    Repaint();
}

void COrvaleDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Some notification areas report a double click, others only a click.
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    // The window opens only while the keyboard's command link is valid; otherwise the no-keyboard
    // balloon appears instead.
    if (link_.commandValid()) {
        showNormal();
        raise();
        activateWindow();
    } else {
        OnTrayBalloon(kNoKeyboardBalloon);
    }
}

void COrvaleDlg::OnTrayBalloon(int wParam) {
    if (wParam != kNoKeyboardBalloon)
        return;
    // The text is kept in lastBalloon_ even when there is no tray icon to show it.
    lastBalloon_ = {QStringLiteral("Warning"), QString::fromUtf8(kNoKeyboardText)};
    if (tray_)
        tray_->showMessage(lastBalloon_.first, lastBalloon_.second, QSystemTrayIcon::Information,
                           kBalloonTimeoutMs);
    // Without a tray the window itself says it (main_paint.h).
    Repaint();
}

void COrvaleDlg::OnTrayExit() {
    EndDialog(END_EXIT);
}

void COrvaleDlg::ShowFromOtherStart() {
    if (ended_)
        return;
    showNormal();
    raise();
    activateWindow();
}

void COrvaleDlg::ShowAbout() {
    setup_.services->ShowMessage(
        "About QV519 RGB Gaming Keyboard",
        "QV519 RGB Gaming Keyboard, Version 1.0\nConfiguration program for the QV519 keyboard");
}

void COrvaleDlg::Repaint() {
    const MainPaintPlan plan = BuildMainPaint(
        {languageId_, panel_, helpOpen_, hoveredRegion_, !link_.commandValid()}, state_->image);
    brightnessSlider_->setVisible(plan.brightnessSliderVisible);
    speedSlider_->setVisible(plan.speedSliderVisible);
    update();
}

void COrvaleDlg::paintEvent(QPaintEvent*) {
    const MainPaintPlan plan = BuildMainPaint(
        {languageId_, panel_, helpOpen_, hoveredRegion_, !link_.commandValid()}, state_->image);
    QPainter painter(this);
    // WA_OpaquePaintEvent stops Qt from clearing the background, so the window is filled black
    // before the steps run.
    painter.fillRect(rect(), Qt::black);
    for (const DrawOp& op : plan.ops) {
        switch (op.kind) {
            case DRAW_IMAGE:
                DrawSkinImage(painter, skinDir_, Q(op.text), op.x, op.y);
                break;
            case DRAW_TEXT:
                DrawSkinText(painter, Q(op.text), op.x, op.y, op.height, ToQColor(op.colour));
                break;
            case DRAW_FILL:
                painter.fillRect(op.x, op.y, op.width, op.height, ToQColor(op.colour));
                break;
            case DRAW_FRAME:
                painter.setPen(ToQColor(op.colour));
                painter.setBrush(Qt::NoBrush);
                // A 1-pixel pen outlines width by height when given width - 1: an op of 23 becomes
                // drawRect(x, y, 22, 22), which covers 23 pixels.
                painter.drawRect(op.x, op.y, op.width - 1, op.height - 1);
                break;
            case DRAW_KEYBOARD_PICTURE:
                // The keyboard picture draws itself at this point, so later steps paint over it.
                picture_.Paint(painter, *state_, panel_.diyView, skinDir_);
                break;
        }
    }
}

void COrvaleDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        buttonDown_ = true;
        dragging_ = false;
        // Records both the global press point and the window position for a manual drag.
        dragStartGlobal_ = event->globalPosition().toPoint();
        dragStartWindow_ = pos();
    }
    QWidget::mousePressEvent(event);
}

void COrvaleDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The button may have been released outside the window, so a move without it cancels any press
    // or drag state.
    if (!(event->buttons() & Qt::LeftButton)) {
        buttonDown_ = false;
        dragging_ = false;
    }
    if (dragging_) {
        // Moves the window by the pointer's offset from the press point.
        move(dragStartWindow_ + event->globalPosition().toPoint() - dragStartGlobal_);
        return;
    }

    bool repaint = false;
    int region = MAIN_REGION_NONE;
    if (panel_.effectListOpen) {
        // While the list is open, region hover is not tracked and region stays NONE.
        const std::uint8_t row = EffectListRowAt(point.x(), point.y());
        if (row != panel_.highlightedRow) {
            panel_.highlightedRow = row;
            repaint = true;
        }
    } else {
        region = HitTestMainRegion(LayoutStateOf(panel_, state_->image), point.x(), point.y());
        if (region != hoveredRegion_) {
            hoveredRegion_ = region;
            repaint = true;
        }
    }

    const int key = picture_.HitTest(point, panel_.diyView);
    // A drag starts on the first move after a press that landed on no region and no key while the
    // list is closed; the window system moves the window where startSystemMove succeeds, and
    // otherwise this code does.
    if (buttonDown_ && region == MAIN_REGION_NONE && key == kNoKey && !panel_.effectListOpen) {
        // A press on free space drags the window: by the window system where it can, else here.
        buttonDown_ = false;
        QWindow* handle = windowHandle();
        if (!handle || !handle->startSystemMove())
            dragging_ = true;
        return;
    }

    if (picture_.OnMouseMove(point, panel_.diyView, *state_))
        repaint = true;
    if (repaint)
        Repaint();
}

void COrvaleDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    buttonDown_ = false;
    // A press that became a drag produces no click when released.
    if (dragging_) {
        // The press started a drag, not a click.
        dragging_ = false;
        return;
    }
    Click(event->position().toPoint());
}

void COrvaleDlg::Click(QPoint point) {
    const int x = point.x();
    const int y = point.y();
    // An open effect list takes every click, wherever it lands.
    if (panel_.effectListOpen) {
        EffectListClick(x, y, panel_, state_->image);
        Repaint();
        return;
    }
    if (helpOpen_) {
        const int row = HelpRowAt(x, y);
        // Any click closes the help pop-up; only the first two rows start an action.
        helpOpen_ = false;
        if (row == HELP_ROW_USER_GUIDE)
            OpenUserGuide();
        else if (row == HELP_ROW_UPDATE_FIRMWARE)
            StartUpdateProgram();
        Repaint();
        return;
    }

    const int region = HitTestMainRegion(LayoutStateOf(panel_, state_->image), x, y);
    switch (region) {
        case MAIN_REGION_HELP:
            helpOpen_ = !helpOpen_;
            break;
        case MAIN_REGION_MINIMIZE:
        case MAIN_REGION_CANCEL:
            HideOrMinimise();
            break;
        case MAIN_REGION_CLOSE:
            OnCloseButton();
            // Returns without repainting, because the dialog has ended.
            return;
        case MAIN_REGION_PROFILE:
            RunProfileDialog();
            break;
        case MAIN_REGION_DEFAULT:
            RunFactoryReset();
            break;
        case MAIN_REGION_SAVE:
            RunSave();
            break;
        case MAIN_REGION_LOGO:
        case MAIN_REGION_NONE:
            break;
        default:
            // Regions without their own case are panel regions handled by ApplyPanelRegion, which
            // can ask for the macro manager.
            if (ApplyPanelRegion(region, x, panel_, state_->image) == PANEL_RUN_MACRO_MANAGER)
                RunMacroManager();
            break;
    }
    if (ended_)
        return;
    // The keyboard picture sees every click not taken above, after the region action has run.
    picture_.OnClick(point, panel_.diyView, *state_, *this);
    Repaint();
}

void COrvaleDlg::HideOrMinimise() {
    // Without a notification area a hidden window could not be brought back.
    if (trayAvailable_)
        hide();
    else
        showMinimized();
}

void COrvaleDlg::OnCloseButton() {
    // Everything since the last Save, start-up or factory reset is dropped from keymap.bin.
    WriteKeymapOnExit(keymapPath(), *state_);
    // The close button writes keymap.bin on exit, while the tray's Exit and a desktop close end
    // without that write.
    EndDialog(END_CLOSE);
}

void COrvaleDlg::ShowNotAvailable() {
    setup_.services->ShowMessage(
        kWindowTitle,
        Text("This editor is not available yet.", "此编辑器暂不可用。").toStdString());
}

void COrvaleDlg::RunProfileDialog() {
    if (!setup_.dialogs) {
        ShowNotAvailable();
        return;
    }
    setup_.dialogs->RunProfileDialog(frameGeometry());
    // Waits briefly, then reads settings again, marked as coming from a profile.
    Pause(kProfilePauseMs);
    OnSettingsRead(SETTINGS_FROM_PROFILE);
}

void COrvaleDlg::RunMacroManager() {
    if (!setup_.dialogs) {
        ShowNotAvailable();
        return;
    }
    // A false result leaves the macros, the image and the files unchanged.
    if (!setup_.dialogs->RunMacroManager(*macroTable_))
        return;
    // Nothing reaches the keyboard until Save.
    BuildMacroSlots(*macroTable_, state_->image);
    WriteKeymapFile(keymapPath(), state_->image, state_->keyRecords);
    SaveMacroFile(macroFilePath(), *macroTable_);
}

void COrvaleDlg::OpenKeyAssignment(int keyIndex) {
    if (setup_.dialogs)
        setup_.dialogs->OpenKeyAssignment(keyIndex);
    else
        ShowNotAvailable();
}

bool COrvaleDlg::OpenDiyEditor(int keyIndex, std::uint8_t& rgbBits) {
    if (setup_.dialogs)
        return setup_.dialogs->OpenDiyEditor(keyIndex, rgbBits);
    ShowNotAvailable();
    return false;
}

void COrvaleDlg::RunFactoryReset() {
    FactoryResetHooks hooks;
    hooks.confirm = [this](const FactoryResetPrompt& prompt) {
        return setup_.services->AskOkCancel(prompt.caption, prompt.text);
    };
    hooks.beginWait = [this] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Entering the wait also leaves the DIY view, so the key-map view shows during and after
        // the reset.
        panel_.diyView = false;
    };
    hooks.settingsRead = [this] { OnSettingsRead(SETTINGS_FROM_DEVICE); };
    hooks.endWait = [this] {
        QGuiApplication::restoreOverrideCursor();
        Repaint();
    };
    qv519::RunFactoryReset(link_, *state_, keymapPath(), static_cast<std::uint16_t>(languageId_),
                           hooks, [this](int ms) { Pause(ms); });
}

void COrvaleDlg::RunSave() {
    SaveHooks hooks;
    hooks.beginWait = [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); };
    hooks.endWait = [] { QGuiApplication::restoreOverrideCursor(); };
    // The current brightness and speed slider positions go into the save, so slider changes take
    // effect only here.
    qv519::RunSave(link_, *state_, keymapPath(), brightnessSlider_->value(), speedSlider_->value(),
                   hooks);
}

void COrvaleDlg::OpenUserGuide() {
    // A failed launch is not reported.
    setup_.shell->OpenPath((setup_.programDir / kUserGuideFileName).string());
}

void COrvaleDlg::StartUpdateProgram() {
    // Detached, no arguments; the device handles stay open and removal and arrival follow.
    setup_.shell->StartDetached(UpdateProgramPath(setup_.programDir).string(), {});
}

void COrvaleDlg::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hoveredRegion_ = MAIN_REGION_NONE;
    // Also clears the key-hover mark, so no key stays highlighted after the pointer leaves.
    state_->keyMarks[kHoverMarkEntry] = kNoKey;
    Repaint();
}

void COrvaleDlg::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    hoveredRegion_ = MAIN_REGION_NONE;
    Repaint();
}

void COrvaleDlg::contextMenuEvent(QContextMenuEvent* event) {
    // A borderless window has no system menu: a right click offers what it held.
    QMenu menu(this);
    // Selecting the only entry opens the About box; dismissing the menu does nothing.
    QAction* about = menu.addAction(QStringLiteral("About Orvale(&A)..."));
    if (menu.exec(event->globalPos()) == about)
        ShowAbout();
}

void COrvaleDlg::closeEvent(QCloseEvent* event) {
    // The desktop asked to close (log-out, a window-manager close): end as the tray's Exit
    // does, keeping keymap.bin.
    EndDialog(END_EXIT);
    QWidget::closeEvent(event);
}

}  // namespace qv519
