// Until the host application lands: posts events through the bus and prints
// what a handler received.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Zelmar.h>

namespace {

class Printer : public UEventsHandler {
public:
    ~Printer() override { UEventsManager::removeHandler(this); }
    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _seen.push_back(event->getClassName() + " code=" + std::to_string(event->getCode()));
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _seen;
};

} // namespace

int main()
{
    std::printf("Zelmar core %s, settings file %s\n", zelmar::Zelmar::getVersion().c_str(),
                zelmar::Zelmar::getIniFilePath().c_str());
    Printer printer;
    UEventsManager::addHandler(&printer);
    UEventsManager::post(new zelmar::ZelmarEventInit(zelmar::ZelmarEventInit::kInitializing));
    UEventsManager::post(new zelmar::ZelmarEventCmd(zelmar::ZelmarEventCmd::kCmdDumpMemory));
    UEventsManager::post(new zelmar::ParamEvent(zelmar::Parameters::getDefaultParameters()));
    UEventsManager::post(new zelmar::CameraEvent(zelmar::CameraEvent::kCmdPause, -1, false));
    ULogger::eventLevel_ = ULogger::kWarning;
    UWARN("%s", "a warning posted as a log event");
    UEventsManager::flush();
    for (const std::string& line : printer.seen())
        std::printf("received %s\n", line.c_str());
    return 0;
}
