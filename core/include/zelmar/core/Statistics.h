#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/core/types.hpp>

namespace zelmar {

// Declares the key function of a published statistic: k<Group><Name>()
// returns "<Group>/<Name>/<Unit>".
#define ZELMAR_STATISTIC(GROUP, NAME, UNIT) \
    static std::string k##GROUP##NAME() { return #GROUP "/" #NAME "/" UNIT; }
// The key keeps its leading slash although there is no group: Parent_id with an empty unit gives
// "/Parent_id/".
#define ZELMAR_STATISTIC_NO_GROUP(NAME, UNIT) \
    static std::string k##NAME() { return "/" #NAME "/" UNIT; }

// The record of one processed image. Owns everything it holds: copying it
// copies both images and every container.
class Statistics {
public:
    ZELMAR_STATISTIC(Loop, Closure_id, "")
    ZELMAR_STATISTIC(Loop, RejectedHypothesis, "")
    ZELMAR_STATISTIC(Loop, Highest_hypothesis_id, "")
    ZELMAR_STATISTIC(Loop, Highest_hypothesis_value, "")
    ZELMAR_STATISTIC(Loop, Vp_likelihood, "")
    ZELMAR_STATISTIC(Loop, ReactivateId, "")
    ZELMAR_STATISTIC(Loop, Hypothesis_ratio, "")
    ZELMAR_STATISTIC(Loop, Retrieval_margin, "")
    ZELMAR_STATISTIC(Loop, Actions, "")
    ZELMAR_STATISTIC(Memory, Working_memory_size, "")
    ZELMAR_STATISTIC(Memory, Short_time_memory_size, "")
    ZELMAR_STATISTIC(Memory, Database_size, "MB")
    ZELMAR_STATISTIC(Memory, Process_memory_used, "MB")
    ZELMAR_STATISTIC(Memory, Signatures_removed, "")
    ZELMAR_STATISTIC(Memory, Signatures_reactivated, "")
    ZELMAR_STATISTIC(Memory, Images_buffered, "")
    // Images the core dropped since it started because its buffer was full.
    ZELMAR_STATISTIC(Memory, Images_dropped, "")
    ZELMAR_STATISTIC(Timing, Memory_update, "ms")
    ZELMAR_STATISTIC(Timing, Cleaning_neighbors, "ms")
    ZELMAR_STATISTIC(Timing, Reactivation, "ms")
    ZELMAR_STATISTIC(Timing, Likelihood_computation, "ms")
    ZELMAR_STATISTIC(Timing, Posterior_computation, "ms")
    ZELMAR_STATISTIC(Timing, Hypotheses_creation, "ms")
    ZELMAR_STATISTIC(Timing, Hypotheses_validation, "ms")
    ZELMAR_STATISTIC(Timing, Statistics_creation, "ms")
    ZELMAR_STATISTIC(Timing, Memory_cleanup, "ms")
    ZELMAR_STATISTIC(Timing, Total, "ms")
    ZELMAR_STATISTIC(Timing, Forgetting, "ms")
    ZELMAR_STATISTIC(Timing, Emptying_memory_trash, "ms")
    ZELMAR_STATISTIC_NO_GROUP(Parent_id, "")
    ZELMAR_STATISTIC_NO_GROUP(Hypothesis_reactivated, "")
    // The image's id as its source gave it (its position in a folder, a
    // video, a database). The place id differs once the memory held places
    // before the run: ids must grow.
    ZELMAR_STATISTIC_NO_GROUP(Source_image_id, "")
    ZELMAR_STATISTIC(Keypoint, Dictionary_size, "words")
    ZELMAR_STATISTIC(Keypoint, Response_threshold, "")

    // Every published key with its default value (0).
    static std::map<std::string, float> defaultData();

    Statistics();
    // A memberwise copy would leave two records holding the same image pointers, so the copy
    // operations cannot be defaulted.
    Statistics(const Statistics& other);
    Statistics& operator=(const Statistics& other);
    // Takes the images and containers of other over.
    Statistics(Statistics&& other) noexcept;
    Statistics& operator=(Statistics&& other) noexcept;
    // Virtual, so that a derived record can be deleted through a pointer to Statistics.
    virtual ~Statistics();

    bool extended() const { return _extended; }
    int refImageId() const { return _refImageId; }
    int loopClosureId() const { return _loopClosureId; }
    const std::list<std::vector<float>>& getActions() const { return _actions; }
    // The pointer is lent, not handed over: the record still owns the image, so callers must
    // neither release it nor use it once the record is gone. It is null while no image is set.
    const IplImage* refImage() const { return _refImage; }
    const IplImage* loopClosureImage() const { return _loopClosureImage; }
    const std::map<int, int>& weights() const { return _weights; }
    const std::map<int, float>& posterior() const { return _posterior; }
    const std::map<int, float>& likelihood() const { return _likelihood; }
    const std::multimap<int, cv::KeyPoint>& refWords() const { return _refWords; }
    const std::multimap<int, cv::KeyPoint>& loopWords() const { return _loopWords; }
    const std::map<std::string, float>& data() const { return _data; }
    // The value of a named statistic; 0 when the record lacks the key.
    float value(const std::string& key) const
    {
        // find() keeps the lookup const and adds no entry, as operator[] would. A stored 0 and a
        // missing key look the same to the caller; use data() to tell them apart.
        const auto it = _data.find(key);
        return it == _data.end() ? 0.0f : it->second;
    }

    void setExtended(bool extended) { _extended = extended; }
    void setRefImageId(int id) { _refImageId = id; }
    void setLoopClosureId(int id) { _loopClosureId = id; }
    // The copying setters accept a reference to the record's own container, as in
    // s.setWeights(s.weights()), and then do nothing.
    void setLoopWords(const std::multimap<int, cv::KeyPoint>& words) { assignIfOther(_loopWords, words); }
    void setRefWords(const std::multimap<int, cv::KeyPoint>& words) { assignIfOther(_refWords, words); }
    // Actions have no overload that takes the list over, so a temporary list is copied here as
    // well.
    void setActions(const std::list<std::vector<float>>& actions) { assignIfOther(_actions, actions); }
    void setWeights(const std::map<int, int>& weights) { assignIfOther(_weights, weights); }
    void setPosterior(const std::map<int, float>& posterior) { assignIfOther(_posterior, posterior); }
    void setLikelihood(const std::map<int, float>& likelihood) { assignIfOther(_likelihood, likelihood); }
    // The same, taking the container over instead of copying it.
    void setLoopWords(std::multimap<int, cv::KeyPoint>&& words) { _loopWords = std::move(words); }
    // Chosen for temporaries and std::move() arguments. The caller's container is left valid but
    // with unspecified content, so it must be refilled or dropped.
    void setRefWords(std::multimap<int, cv::KeyPoint>&& words) { _refWords = std::move(words); }
    void setWeights(std::map<int, int>&& weights) { _weights = std::move(weights); }
    void setPosterior(std::map<int, float>&& posterior) { _posterior = std::move(posterior); }
    void setLikelihood(std::map<int, float>&& likelihood) { _likelihood = std::move(likelihood); }

    // The core's means of filling the record.
    void addStatistic(const std::string& key, float value) { _data[key] = value; }
    // Each keeps its own copy of the image; null clears.
    void setRefImage(const IplImage* image);
    void setLoopClosureImage(const IplImage* image);

private:
    // Compares addresses, not contents: an equal but separate container is still copied.
    template <typename T>
    static void assignIfOther(T& member, const T& value)
    {
        if (&member != &value)
            member = value;
    }

    // Merely stored and returned here: the inline setters and accessors work the same whatever its
    // value.
    bool _extended = false;
    int _refImageId = 0;
    int _loopClosureId = 0;
    std::list<std::vector<float>> _actions;
    // Raw owning pointers, null for no image. Any new way of replacing them must release the old
    // image and must not share the new one with another record.
    IplImage* _refImage = nullptr;
    IplImage* _loopClosureImage = nullptr;
    std::map<int, int> _weights;
    std::map<int, float> _posterior;
    std::map<int, float> _likelihood;
    // A multimap, since one id can come with several keypoints in the same image.
    std::multimap<int, cv::KeyPoint> _refWords;
    std::multimap<int, cv::KeyPoint> _loopWords;
    // Filled by addStatistic(), which takes any string as key and overwrites an earlier value
    // under the same key.
    std::map<std::string, float> _data;
};

} // namespace zelmar
