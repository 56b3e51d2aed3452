#pragma once

#include <memory>
#include <string>

#include <korvo/UEventsHandler.h>
#include <korvo/UThreadNode.h>

#include "zelmar/core/Parameters.h"

namespace zelmar {

// The reference loop closure detector. Registered on the bus, it takes the
// cameras' ImageEvents into a bounded queue ("Zelmar/SMStateBufferSize",
// 0 = unbounded, the oldest image dropped when full), processes them on its
// own thread and posts one ZelmarEvent per image. ParamEvents reconfigure it
// and ZelmarEventCmds command its memory; both are applied between images, in
// the order received. start() posts the ZelmarEventInit sequence and loads
// the memory saved in "LTM.db" of the working directory. Every place is
// written there within half a second of its image, out of the image's
// processing; stopping saves where each place is. Places leave the working
// memory for that database when an image takes longer than "Zelmar/TimeThr"
// from its arrival, and come back around strong hypotheses.
class Zelmar : public UThreadNode, public UEventsHandler {
public:
    // Version text of the core, e.g. "0.1.0".
    static std::string getVersion();
    // Full path of the settings file: $ZELMAR_INI when set, otherwise
    // "zelmar/zelmar.ini" under $XDG_CONFIG_HOME (or ~/.config).
    static std::string getIniFilePath();
    // True, with the reason, when another process holds the memory of that
    // working directory: a host refuses to start rather than run beside it.
    static bool memoryInUse(const std::string& workingDirectory, std::string& reason);

    // Parameters missing from the map keep their default.
    explicit Zelmar(const ParametersMap& parameters = ParametersMap());
    ~Zelmar() override;

    // Images waiting in the queue.
    int imagesBuffered() const;
    // Places of this run that could not be saved to the database (it was
    // missing, read-only, locked or full); each failure is logged at once.
    int unsavedPlaces() const;
    // Images the detector could not process since it started, each logged
    // as an error: those it ignored (they publish no record) and those a
    // stage failed on (they still publish theirs).
    int failedImages() const;
    int ignoredImages() const;

protected:
    void handleEvent(UEvent* event) override;
    void mainLoopBegin() override;
    void mainLoop() override;
    // Saves the memory into the working directory's "LTM.db".
    void mainLoopEnd() override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zelmar
