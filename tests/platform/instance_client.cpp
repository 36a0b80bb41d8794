// Claims the single instance in the directory given, like a program start, and tells how it
// went by its exit code: 10 first copy, 20 second copy. With "crash" a first copy ends at once
// without cleaning up, leaving its lock file and socket behind.
#include <unistd.h>

#include <QCoreApplication>
#include <string>

#include "platform/instance/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    qv519::SingleInstance instance(argv[1]);
    const auto outcome = instance.Claim([] {});
    if (outcome == qv519::SingleInstance::INSTANCE_FIRST && std::string(argv[2]) == "crash")
        _exit(3);
    return outcome == qv519::SingleInstance::INSTANCE_FIRST ? 10 : 20;
}
