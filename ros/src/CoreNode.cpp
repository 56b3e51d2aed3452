/*
 * Runs the detection core as a ROS node: it joins an image source, the core and the node's topics
 * through the event bus. start() builds either a bag or a topic camera, then the core, the
 * publishers and subscribers, and starts the camera last. handleEvent() notes the header of each
 * image posted and, when the core's record comes, publishes the result with that header. Commands,
 * pauses and parameters from subscribers run on the spinner's thread and go to the bus as events.
 * stop() takes the parts down in an order that keeps callbacks from reaching what is already
 * destroyed.
 */
#include "zelmar/ros/CoreNode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <std_msgs/Bool.h>
#include <std_msgs/Empty.h>
#include <std_msgs/Float64MultiArray.h>
#include <std_msgs/String.h>
#include <zelmar_msgs/Result.h>

#include "zelmar/core/Events.h"
#include "zelmar/core/Zelmar.h"
#include "zelmar/ros/CameraBag.h"
#include "zelmar/ros/CameraTopic.h"
#include "zelmar/ros/RemoteProtocol.h"
#include "zelmar/ros/StatisticsCodec.h"

#include "MasterWatch.h"
#include "RosImage.h"

namespace zelmar::ros {

struct CoreNode::Impl {
    CoreNodeOptions options;
    std::unique_ptr<Zelmar> core;
    std::unique_ptr<Camera> camera;
    // Like bagCamera, a plain pointer to the object camera owns, set for one kind of source and
    // null for the other. Both are cleared whenever camera is reset.
    CameraTopic* topicCamera = nullptr;
    CameraBag* bagCamera = nullptr;
    // The images posted to the core, in order, with their headers, until
    // their record comes.
    std::mutex postedMutex;
    std::deque<std::pair<int, ImageHeader>> posted;
    std::atomic<bool> started{false};
    // Set when the camera reports no more images; finished() is false until then.
    std::atomic<bool> sourceEnded{false};
    // Compared with imagesSent in finished(): equal counts mean that the images posted have been
    // answered.
    std::atomic<int> processed{0};
    std::atomic<int> imagesSent{0};
    // Steady-clock time of the last record, for images the core dropped.
    std::atomic<std::int64_t> lastRecordNs{0};
    // The state last asked by a subscriber, which onPause() needs to turn a wanted state into a
    // toggle.
    std::atomic<bool> paused{false};
    // The earliest time for the next statistics record. It starts at the clock's epoch, so the
    // first record is not held back.
    std::chrono::steady_clock::time_point nextStatistics;
    ::ros::CallbackQueue queue;
    std::unique_ptr<::ros::AsyncSpinner> spinner;
    ::ros::Publisher resultPublisher;
    ::ros::Publisher stampedPublisher;
    ::ros::Publisher statisticsPublisher;
    ::ros::Publisher heartbeatPublisher;
    ::ros::WallTimer heartbeat;
    ::ros::Subscriber commandSubscriber;
    ::ros::Subscriber pauseSubscriber;
    ::ros::Subscriber parametersSubscriber;
    // Its callbacks read the publishers, the subscribers and topicCamera, so stop() destroys it
    // before those.
    std::unique_ptr<MasterWatch> masterWatch;

    // The detector parameters the node runs with, as written back.
    std::mutex parametersMutex;
    ParametersMap used;

    void subscribe();
    // All of them, or the changed ones only.
    void writeBackParameters(const ParametersMap* changed = nullptr);
    MasterWatch::Endpoints endpoints() const;
    void onImagePosted(int id);
    ImageHeader headerOfRecord(int recordId);
    void publish(const Statistics& stats);
    void onCommand(const std::string& text);
    void onPause(bool pause);
    void onParameters(const std::string& text);
};

void CoreNode::Impl::subscribe()
{
    ::ros::NodeHandle handle("~");
    // Puts the callbacks on the node's own queue: they run once start() has started the spinner,
    // and no longer after stop() has stopped it.
    handle.setCallbackQueue(&queue);
    commandSubscriber = handle.subscribe<std_msgs::String>(
        topic::kCommand, 10, [this](const std_msgs::StringConstPtr& m) { onCommand(m->data); });
    pauseSubscriber = handle.subscribe<std_msgs::Bool>(topic::kPause, 10,
                                                       [this](const std_msgs::BoolConstPtr& m) { onPause(m->data); });
    parametersSubscriber = handle.subscribe<std_msgs::String>(
        topic::kParameters, 10, [this](const std_msgs::StringConstPtr& m) { onParameters(m->data); });
}

MasterWatch::Endpoints CoreNode::Impl::endpoints() const
{
    namespace traits = ::ros::message_traits;
    MasterWatch::Endpoints endpoints;
    // getTopic() gives the resolved names. "/rosout" is written out because roscpp publishes it
    // itself and no publisher here stands for it.
    endpoints.publications = {
        {stampedPublisher.getTopic(), traits::datatype<zelmar_msgs::Result>()},
        {resultPublisher.getTopic(), traits::datatype<std_msgs::Float64MultiArray>()},
        {statisticsPublisher.getTopic(), traits::datatype<std_msgs::String>()},
        {heartbeatPublisher.getTopic(), traits::datatype<std_msgs::Empty>()},
        {"/rosout", "rosgraph_msgs/Log"},
    };
    endpoints.subscriptions = {
        {commandSubscriber.getTopic(), traits::datatype<std_msgs::String>()},
        {pauseSubscriber.getTopic(), traits::datatype<std_msgs::Bool>()},
        {parametersSubscriber.getTopic(), traits::datatype<std_msgs::String>()},
    };
    // A bag camera subscribes to nothing, so only a live topic adds an entry.
    if (topicCamera)
        endpoints.subscriptions.push_back({topicCamera->subscribedTopic(), topicCamera->messageType()});
    return endpoints;
}

void CoreNode::Impl::onImagePosted(int id)
{
    ImageHeader header;
    // The source is asked before the lock is taken. An image without a header is still queued
    // below, so that the queue keeps one entry for each image posted.
    const bool known =
        topicCamera ? topicCamera->takeHeader(id, header) : bagCamera && bagCamera->takeHeader(id, header);
    if (!known)
        UWARN("Image %d has no header: its result goes with an empty one", id);
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.emplace_back(id, header);
    // Images the core drops leave no record: the queue stays short.
    while (posted.size() > 256)
        posted.pop_front();
}

// The core answers the images in the order posted, skips those it drops,
// and renames an image whose id is not above its memory's last (after a
// restart over a saved memory): the record is the image of the same id, or
// the oldest before it.
ImageHeader CoreNode::Impl::headerOfRecord(int recordId)
{
    std::lock_guard<std::mutex> lock(postedMutex);
    const auto same =
        std::find_if(posted.begin(), posted.end(), [recordId](const auto& p) { return p.first == recordId; });
    // With 5, 6 and 7 posted, a record for 7 takes the header of 7 and also erases 5 and 6, which
    // the core dropped. The header is copied first because the erase ends the entry it comes from.
    if (same != posted.end()) {
        const ImageHeader header = same->second;
        posted.erase(posted.begin(), same + 1);
        return header;
    }
    // The renamed case: with 1 and 2 posted over a memory that ends at 50, the record 51 matches
    // no entry and takes the header of image 1.
    if (!posted.empty() && posted.front().first < recordId) {
        const ImageHeader header = posted.front().second;
        posted.pop_front();
        return header;
    }
    // Nothing posted fits the record: the result goes out with an empty header and the queue stays
    // as it is.
    return ImageHeader();
}

void CoreNode::Impl::publish(const Statistics& stats)
{
    // Comes before any early return, since each record must take its entry off the queue even when
    // no statistics are sent.
    const ImageHeader header = headerOfRecord(stats.refImageId());
    zelmar_msgs::Result stamped;
    stamped.header = rosHeader(header);
    stamped.image_id = stats.refImageId();
    stamped.loop_closure_id = stats.loopClosureId();
    stamped.hypothesis_id = static_cast<int>(stats.value(Statistics::kLoopHighest_hypothesis_id()));
    stamped.hypothesis_value = stats.value(Statistics::kLoopHighest_hypothesis_value());
    // Loop closure ids are above 0, and 0 stands for none, so the sign alone tells whether one was
    // accepted.
    stamped.accepted = stats.loopClosureId() > 0;
    stamped.rejected = stats.value(Statistics::kLoopRejectedHypothesis()) != 0.0f;
    stampedPublisher.publish(stamped);

    std_msgs::Float64MultiArray result;
    result.layout.dim.resize(1);
    result.layout.dim[0].label = resultLayoutLabel();
    // One dimension that spans the whole array, so size and stride are both the six fields of
    // ResultField.
    result.layout.dim[0].size = kResultFieldCount;
    result.layout.dim[0].stride = kResultFieldCount;
    result.data.resize(kResultFieldCount);
    result.data[kResultImageId] = stats.refImageId();
    result.data[kResultLoopClosureId] = stats.loopClosureId();
    result.data[kResultHypothesisId] = stats.value(Statistics::kLoopHighest_hypothesis_id());
    result.data[kResultHypothesisValue] = stats.value(Statistics::kLoopHighest_hypothesis_value());
    result.data[kResultAccepted] = stats.loopClosureId() > 0 ? 1 : 0;
    result.data[kResultRejected] = stats.value(Statistics::kLoopRejectedHypothesis()) != 0.0f ? 1 : 0;
    resultPublisher.publish(result);

    // Without a listener the costly part, encoding the images, is skipped and the rate budget is
    // left untouched.
    if (statisticsPublisher.getNumSubscribers() == 0)
        return;
    // A budget of records per second rather than a minimum gap, so that
    // images coming a little faster than the cap still give the cap.
    const auto now = std::chrono::steady_clock::now();
    // A rate of 0 means no cap, and also keeps the division below from being reached.
    if (options.statisticsRate > 0) {
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / options.statisticsRate));
        if (now < nextStatistics)
            return;
        // At 2 records a second and nextStatistics 10.0, a record at 10.1 moves it to 10.5, not
        // 10.6, so small delays do not add up. After a silence until 60.0 it becomes 59.5: the
        // time missed is not repaid with a long burst.
        nextStatistics = std::max(nextStatistics + period, now - period);
    }
    // A copy, because the camera's counters are added for remote windows only and stats is const.
    Statistics record(stats);
    if (topicCamera) {
        record.addStatistic("Camera/Images_dropped/", static_cast<float>(topicCamera->droppedCount()));
        record.addStatistic("Camera/Images_refused/", static_cast<float>(topicCamera->refusedCount()));
    }
    std_msgs::String text;
    text.data = encodeStatistics(record, 85, &header);
    // A record that cannot be encoded has already used its share of the rate; the results above
    // were published all the same.
    if (text.data.empty()) {
        UWARN("Record of image %d not published: it cannot be written", stats.refImageId());
        return;
    }
    statisticsPublisher.publish(text);
}

void CoreNode::Impl::onCommand(const std::string& text)
{
    ZelmarEventCmd::Cmd cmd;
    std::string argument;
    if (!parseCommand(text, cmd, argument)) {
        UWARN("Command \"%s\" refused: not a memory command", text.c_str());
        return;
    }
    // Checked after parsing and before posting, so a refused command does not reach the bus. The
    // permission comes from the node's options and no topic can change it.
    if (isDestructiveCommand(cmd) && !options.allowDestructiveCommands) {
        UWARN("Command \"%s\" refused: the node was not started with --allow-destructive-commands", text.c_str());
        return;
    }
    UEventsManager::post(new ZelmarEventCmd(cmd, argument));
}

void CoreNode::Impl::writeBackParameters(const ParametersMap* changed)
{
    ::ros::NodeHandle handle("~");
    // The caller's own map is written without the lock. Without an argument the rate and the whole
    // of used are written, under the lock, because onParameters() may be changing it.
    if (changed) {
        for (const auto& [key, value] : *changed)
            handle.setParam(key, value);
        return;
    }
    // zelmar_node reads this value at its next start, unless a rate is given on the command line.
    handle.setParam("statistics_rate", options.statisticsRate);
    std::lock_guard<std::mutex> lock(parametersMutex);
    for (const auto& [key, value] : used)
        handle.setParam(key, value);
}

void CoreNode::Impl::onPause(bool pause)
{
    // The camera's command toggles: send it only for a change.
    if (pause == paused.exchange(pause))
        return;
    UINFO("%s", pause ? "Pause asked by a subscriber" : "Resume asked by a subscriber");
    // Asked true, true, false, the node posts two events: one for the first true and one for the
    // false. The repeated true would otherwise resume the camera.
    UEventsManager::post(new CameraEvent(CameraEvent::kCmdPause, -1.0f, false));
}

void CoreNode::Impl::onParameters(const std::string& text)
{
    std::vector<std::string> refusals;
    // Lines are judged one by one: a refused line is logged and the accepted ones of the same text
    // still apply.
    const ParametersMap accepted = remoteParameters(text, refusals);
    for (const std::string& refusal : refusals)
        UWARN("Parameter of the parameters topic refused: %s", refusal.c_str());
    if (accepted.empty())
        return;
    {
        // Kept in used as well, so that a later full write-back contains the change and not the
        // value from the start.
        std::lock_guard<std::mutex> lock(parametersMutex);
        for (const auto& [key, value] : accepted)
            used[key] = value;
    }
    UEventsManager::post(new ParamEvent(accepted));
    writeBackParameters(&accepted);
}

CoreNode::CoreNode(const CoreNodeOptions& options) : _impl(std::make_unique<Impl>())
{
    _impl->options = options;
}

CoreNode::~CoreNode()
{
    // Does nothing when the node was stopped before or never started.
    stop();
}

bool CoreNode::start(std::string& error)
{
    Impl& d = *_impl;
    if (d.started)
        return true;
    if (!::ros::isInitialized()) {
        error = "ROS is not initialised";
        return false;
    }
    // Exactly one source is built: a bag when a path is given, otherwise a live topic.
    CameraBag* bagCamera = nullptr;
    d.bagCamera = nullptr;
    if (!d.options.bagPath.empty()) {
        auto bag = std::make_unique<CameraBag>(d.options.bagPath, d.options.bagTopic, 1, d.options.imageRate,
                                               d.options.bagTimestamps);
        bagCamera = bag.get();
        d.bagCamera = bagCamera;
        d.camera = std::move(bag);
    } else {
        auto topic = std::make_unique<CameraTopic>(d.options.imageTopic, d.options.imageRate);
        d.topicCamera = topic.get();
        d.camera = std::move(topic);
    }
    // Opened before the core exists and before anything is registered, so a failure has only the
    // camera to undo and start() can be called again.
    if (!d.camera->init()) {
        error = "the image source cannot be opened (see the log)";
        d.camera.reset();
        d.topicCamera = nullptr;
        d.bagCamera = nullptr;
        return false;
    }
    // The given parameters override the defaults, and the same map goes to the camera's keypoint
    // treatment, to used and to the core, so that all three begin with equal settings.
    ParametersMap parameters = Parameters::getDefaultParameters();
    for (const auto& [key, value] : d.options.parameters)
        parameters[key] = value;
    d.camera->setPostThreatement(new CamKeypointTreatment(parameters));
    {
        std::lock_guard<std::mutex> lock(d.parametersMutex);
        d.used = parameters;
    }
    d.core = std::make_unique<Zelmar>(parameters);
    // A live topic keeps the newest image while the core has one queued; a
    // bag waits for each record and loses none.
    if (d.topicCamera) {
        Zelmar* core = d.core.get();
        // The probe keeps a plain pointer to the core, so the camera must be destroyed before the
        // core, as stop() does.
        d.topicCamera->setBusyProbe([core] { return core->imagesBuffered() > 0; });
    }
    // Works only because the camera is registered on the bus below, where it sees the core's
    // records.
    if (bagCamera)
        bagCamera->setWaitForCore(true);

    ::ros::NodeHandle handle("~");
    handle.setCallbackQueue(&d.queue);
    {
        // roscpp writes its own counter into the seq of a message it knows
        // to have a header: the result keeps its image's.
        ::ros::AdvertiseOptions stamped;
        stamped.init<zelmar_msgs::Result>(topic::kResultStamped, 100);
        stamped.has_header = false;
        d.stampedPublisher = handle.advertise(stamped);
    }
    d.resultPublisher = handle.advertise<std_msgs::Float64MultiArray>(topic::kResult, 100);
    d.statisticsPublisher = handle.advertise<std_msgs::String>(topic::kStatistics, 30);
    d.subscribe();
    d.heartbeatPublisher = handle.advertise<std_msgs::Empty>(topic::kHeartbeat, 1);
    // Beats on the same single spinner thread as the subscribers' callbacks. At 0.25 s a beat, a
    // callback that blocks for the 1.5 s of kHeartbeatTimeout, six beats, makes the node look
    // gone.
    d.heartbeat = handle.createWallTimer(::ros::WallDuration(topic::kHeartbeatPeriod),
                                         [&d](const ::ros::WallTimerEvent&) {
                                             d.heartbeatPublisher.publish(std_msgs::Empty());
                                         });
    // Created after the publishers and subscribers, because endpoints() asks them for their
    // topics.
    d.masterWatch = std::make_unique<MasterWatch>(
        handle, [&d] { return d.endpoints(); }, [&d] { d.writeBackParameters(); });
    d.spinner = std::make_unique<::ros::AsyncSpinner>(1, &d.queue);
    d.spinner->start();
    d.writeBackParameters();

    // The handlers are registered before the core and the camera start, and the camera starts
    // last, so that the first image finds the core listening and its header gets noted.
    UEventsManager::addHandler(d.core.get());
    UEventsManager::addHandler(d.camera.get());
    UEventsManager::addHandler(this);
    d.core->start();
    d.camera->start();
    d.started = true;
    UINFO("Node started: results on \"%s\"", d.resultPublisher.getTopic().c_str());
    return true;
}

void CoreNode::stop()
{
    Impl& d = *_impl;
    if (!d.started)
        return;
    // Cleared first, so that the destructor's call after an explicit stop() returns at once.
    d.started = false;
    // Nothing is published once stopping: the handler reads the camera.
    UEventsManager::removeHandler(this);
    // Waits for a callback in progress; after it no command, parameter or heartbeat callback uses
    // the members taken down below.
    d.spinner->stop();
    d.masterWatch.reset();
    // Goes before the core, whose buffer the busy probe reads. The two plain pointers are cleared
    // with it.
    d.camera.reset();
    d.topicCamera = nullptr;
    d.bagCamera = nullptr;
    UEventsManager::removeHandler(d.core.get());
    d.core->kill();
    d.heartbeat.stop();
    d.heartbeatPublisher.shutdown();
    d.commandSubscriber.shutdown();
    d.pauseSubscriber.shutdown();
    d.parametersSubscriber.shutdown();
    d.stampedPublisher.shutdown();
    d.resultPublisher.shutdown();
    d.statisticsPublisher.shutdown();
    d.core.reset();
}

bool CoreNode::finished() const
{
    const Impl& d = *_impl;
    // False while the source still gives images or the core has some queued, and also after
    // stop(), when there is no core.
    if (!d.sourceEnded || !d.core || d.core->imagesBuffered() != 0)
        return false;
    // The last image may still be processed; one the core dropped from a
    // full buffer never gives a record, so a quiet core also ends it.
    const auto quiet = std::chrono::steady_clock::now().time_since_epoch().count() - d.lastRecordNs;
    // With 100 images sent and one dropped, processed stays at 99 and the node ends once more than
    // 2 s have passed since the last record. Both sides are in the steady clock's own ticks.
    return d.processed >= d.imagesSent || quiet > std::chrono::steady_clock::duration(std::chrono::seconds(2)).count();
}

int CoreNode::processedCount() const
{
    return _impl->processed;
}

int CoreNode::droppedCount() const
{
    // 0 for a bag, and also after stop(), which clears the pointer: the count has to be read
    // before.
    return _impl->topicCamera ? _impl->topicCamera->droppedCount() : 0;
}

int CoreNode::receivedCount() const
{
    return _impl->topicCamera ? _impl->topicCamera->receivedCount() : 0;
}

int CoreNode::refusedCount() const
{
    if (_impl->topicCamera)
        return _impl->topicCamera->refusedCount();
    // For a bag, the messages skipped: those of another type and the images that could not be
    // decoded.
    return _impl->bagCamera ? _impl->bagCamera->skippedCount() : 0;
}

void CoreNode::handleEvent(UEvent* event)
{
    const std::string name = event->getClassName();
    // The class name decides the type, and the casts below rely on it.
    if (name == "ImageEvent") {
        ++_impl->imagesSent;
        _impl->onImagePosted(static_cast<const ImageEvent*>(event)->imageId());
    } else if (name == "ZelmarEvent") {
        _impl->lastRecordNs = std::chrono::steady_clock::now().time_since_epoch().count();
        ++_impl->processed;
        _impl->publish(static_cast<const ZelmarEvent*>(event)->getStats());
    } else if (name == "CameraEvent" && event->getCode() == CameraEvent::kCodeNoMoreImages) {
        // Set before sourceEnded: finished() could otherwise see the end together with an old or
        // zero time and take the core for quiet too early.
        _impl->lastRecordNs = std::chrono::steady_clock::now().time_since_epoch().count();
        _impl->sourceEnded = true;
    }
}

} // namespace zelmar::ros
