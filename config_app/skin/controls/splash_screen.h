// The picture shown while the program starts: about one second, then it closes by itself.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QImage>
#include <QString>

namespace qv519 {

class CSplashScreen : public QDialog {
    Q_OBJECT

  public:
    // Shows "SplashScreen.png" of skinDir (SkinDirectoryPath(SkinWindow::SPLASH, ...)). Without
    // that picture the splash shows black at its template size, for the same time.
    explicit CSplashScreen(const QString& skinDir, QWidget* parent = nullptr);

    // One 20-ms timer tick; the 52nd closes the splash (accepted). Public so that tests drive it.
    void Tick();
    int tickCount() const { return tickCount_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    QBasicTimer timer_;
    // Counts from 0 for each splash, so a second splash in one run still stays for its second.
    int tickCount_ = 0;
};

}  // namespace qv519
