/*
 * Shows the skin's splash picture in a modal, frameless dialog sized to the picture, or to the
 * template size when there is none. Showing starts a 20-ms precise timer, and each of its events
 * goes to Tick. Tick lets SplashTick advance the counter and accepts the dialog once that returns
 * true. Hiding stops the timer, and painting falls back to black when the picture cannot be drawn.
 */
#include "config_app/skin/controls/splash_screen.h"

#include <QPainter>
#include <QTimerEvent>

#include "config_app/skin/controls/control_logic.h"
#include "config_app/skin/skin_images.h"

namespace qv519 {

CSplashScreen::CSplashScreen(const QString& skinDir, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setModal(true);
    const QString name = QString::fromLatin1(
        kSplashScreenImage.name.data(), static_cast<qsizetype>(kSplashScreenImage.name.size()));
    image_ = LoadSkinImage(skinDir, name);
    setFixedSize(image_.isNull() ? QSize(kSplashScreenImage.width, kSplashScreenImage.height)
                                 : image_.size());
}

void CSplashScreen::Tick() {
    if (SplashTick(tickCount_)) {
        timer_.stop();
        accept();
    }
}

void CSplashScreen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The check keeps a repeated show from restarting the timer and so delaying the close.
    if (!timer_.isActive())
        timer_.start(kSplashTickMs, Qt::PreciseTimer, this);
}

void CSplashScreen::hideEvent(QHideEvent* event) {
    timer_.stop();
    QDialog::hideEvent(event);
}

void CSplashScreen::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId())
        Tick();
    else
        QDialog::timerEvent(event);
}

void CSplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!DrawSkinImage(painter, image_, 0, 0))
        painter.fillRect(rect(), Qt::black);
}

}  // namespace qv519
