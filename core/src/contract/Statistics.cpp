/*
 * Holds one image's statistics record and manages the two IplImage copies it owns. Copying clones
 * both images, moving hands them over, and the destructor releases them, so two records never
 * share an image. The remaining members manage themselves. defaultData supplies the full set of
 * published keys, each at 0.
 */
#include "zelmar/core/Statistics.h"

#include <utility>

namespace zelmar {

namespace {

IplImage* cloneImage(const IplImage* image) { return image ? cvCloneImage(image) : nullptr; }

// Accepts null and leaves the pointer null, so releasing twice is harmless.
void releaseImage(IplImage*& image)
{
    if (image)
        cvReleaseImage(&image);
    image = nullptr;
}

} // namespace

// The map sorts by key, so the order of this list has no effect. StatisticsLog takes its columns
// from here: adding or removing a key changes the log's header, and an existing log is then set
// aside when next opened.
std::map<std::string, float> Statistics::defaultData()
{
    std::map<std::string, float> data;
    for (const std::string& key : {
             kLoopClosure_id(), kLoopRejectedHypothesis(), kLoopHighest_hypothesis_id(),
             kLoopHighest_hypothesis_value(), kLoopVp_likelihood(), kLoopReactivateId(),
             kLoopHypothesis_ratio(), kLoopRetrieval_margin(), kLoopActions(),
             kMemoryWorking_memory_size(), kMemoryShort_time_memory_size(), kMemoryDatabase_size(),
             kMemoryProcess_memory_used(), kMemorySignatures_removed(), kMemorySignatures_reactivated(),
             kMemoryImages_buffered(), kMemoryImages_dropped(), kTimingMemory_update(), kTimingCleaning_neighbors(),
             kTimingReactivation(), kTimingLikelihood_computation(), kTimingPosterior_computation(),
             kTimingHypotheses_creation(), kTimingHypotheses_validation(), kTimingStatistics_creation(),
             kTimingMemory_cleanup(), kTimingTotal(), kTimingForgetting(), kTimingEmptying_memory_trash(),
             kParent_id(), kHypothesis_reactivated(), kSource_image_id(), kKeypointDictionary_size(),
             kKeypointResponse_threshold()}) {
        data.emplace(key, 0.0f);
    }
    return data;
}

Statistics::Statistics() = default;

// A member added to the class has to be added here, in the move constructor and in both
// assignments, as all four list the members by hand.
Statistics::Statistics(const Statistics& other)
    : _extended(other._extended),
      _refImageId(other._refImageId),
      _loopClosureId(other._loopClosureId),
      _actions(other._actions),
      _refImage(cloneImage(other._refImage)),
      _loopClosureImage(cloneImage(other._loopClosureImage)),
      _weights(other._weights),
      _posterior(other._posterior),
      _likelihood(other._likelihood),
      _refWords(other._refWords),
      _loopWords(other._loopWords),
      _data(other._data)
{
}

Statistics& Statistics::operator=(const Statistics& other)
{
    if (this == &other)
        return *this;
    _extended = other._extended;
    _refImageId = other._refImageId;
    _loopClosureId = other._loopClosureId;
    _actions = other._actions;
    // The setters clone the source's image and release the one held here.
    setRefImage(other._refImage);
    setLoopClosureImage(other._loopClosureImage);
    _weights = other._weights;
    _posterior = other._posterior;
    _likelihood = other._likelihood;
    _refWords = other._refWords;
    _loopWords = other._loopWords;
    _data = other._data;
    return *this;
}

// The source's image pointers become null, so its destructor does not free what this record now
// owns. The ids are plain copies and stay in the source.
Statistics::Statistics(Statistics&& other) noexcept
    : _extended(other._extended),
      _refImageId(other._refImageId),
      _loopClosureId(other._loopClosureId),
      _actions(std::move(other._actions)),
      _refImage(std::exchange(other._refImage, nullptr)),
      _loopClosureImage(std::exchange(other._loopClosureImage, nullptr)),
      _weights(std::move(other._weights)),
      _posterior(std::move(other._posterior)),
      _likelihood(std::move(other._likelihood)),
      _refWords(std::move(other._refWords)),
      _loopWords(std::move(other._loopWords)),
      _data(std::move(other._data))
{
}

Statistics& Statistics::operator=(Statistics&& other) noexcept
{
    if (this == &other)
        return *this;
    _extended = other._extended;
    _refImageId = other._refImageId;
    _loopClosureId = other._loopClosureId;
    _actions = std::move(other._actions);
    // After the swap the source holds this record's old images; they are released at once rather
    // than when the source is destroyed.
    std::swap(_refImage, other._refImage);
    std::swap(_loopClosureImage, other._loopClosureImage);
    releaseImage(other._refImage);
    releaseImage(other._loopClosureImage);
    _weights = std::move(other._weights);
    _posterior = std::move(other._posterior);
    _likelihood = std::move(other._likelihood);
    _refWords = std::move(other._refWords);
    _loopWords = std::move(other._loopWords);
    _data = std::move(other._data);
    return *this;
}

Statistics::~Statistics()
{
    releaseImage(_refImage);
    releaseImage(_loopClosureImage);
}

// Stores a clone, so the caller keeps ownership of its image. Null clears the one held.
void Statistics::setRefImage(const IplImage* image)
{
    // Handing back the pointer already held changes nothing and saves a clone.
    if (image == _refImage)
        return;
    // Cloned before the old image is released: if cvCloneImage throws, the record keeps a valid
    // image.
    IplImage* copy = cloneImage(image);
    releaseImage(_refImage);
    _refImage = copy;
}

void Statistics::setLoopClosureImage(const IplImage* image)
{
    if (image == _loopClosureImage)
        return;
    IplImage* copy = cloneImage(image);
    releaseImage(_loopClosureImage);
    _loopClosureImage = copy;
}

} // namespace zelmar
