// Which backend a new driver gets: the system's, unless a test installed a factory.

#include <mutex>

#include "serial/serial_backend.h"

namespace qxv {

namespace {
std::mutex gFactoryMutex;
SerialBackendFactory gFactory;
}  // namespace

void SetSerialBackendFactory(SerialBackendFactory factory) {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

std::unique_ptr<SerialBackend> MakeSerialBackend() {
    SerialBackendFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        factory = gFactory;
    }
    return factory ? factory() : MakeSystemSerialBackend();
}

}  // namespace qxv
