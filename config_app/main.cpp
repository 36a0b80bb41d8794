// The configuration program.
#include <QApplication>

#include "config_app/main_window/orvale_app.h"

// QApplication comes first and outlives theApp; InitInstance's result becomes the exit status.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qv519::COrvaleApp theApp;
    return theApp.InitInstance();
}
