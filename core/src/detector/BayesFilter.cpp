#include "detector/BayesFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include <korvo/UConversion.h>

#include "detector/Memory.h"

namespace zelmar {

// Scores to likelihood: a place is likely in proportion to how far its score
// stands above the mean plus one standard deviation; the others get 1.
std::map<int, float> scoresToLikelihood(const std::map<int, float>& scores, float virtualPlaceScore, float chanceScore,
                                        const std::set<int>& places)
{
    std::map<int, float> likelihood;
    // Places without a score score 0: the moments need only the scored ones.
    const size_t count = std::max(scores.size(), places.size());
    float mean = 0.0f, stdDev = 0.0f, best = 0.0f;
    if (count > 0) {
        double sum = 0.0, squares = 0.0;
        for (const auto& s : scores) {
            sum += s.second;
            squares += static_cast<double>(s.second) * s.second;
            best = std::max(best, s.second);
        }
        mean = static_cast<float>(sum / static_cast<double>(count));
        stdDev = static_cast<float>(
            std::sqrt(std::max(0.0, squares / static_cast<double>(count) - static_cast<double>(mean) * mean)));
    }
    // Against the mean alone, the place the camera just came back to stands
    // out at once; look-alikes sharing a few words are the verification's to
    // refuse (a floor at chance level kept the belief two images behind).
    const float reference = mean;
    auto adjust = [&](float score) {
        return stdDev > 0.0f && reference > 0.0f && score > mean + stdDev ? std::max(1.0f, (score - stdDev) / reference)
                                                                          : 1.0f;
    };
    for (const int id : places)
        likelihood.emplace_hint(likelihood.end(), id, 1.0f);
    for (const auto& s : scores)
        likelihood[s.first] = adjust(s.second);
    // A new place is likely when no score stands out of the others: the
    // smaller the lead of the best score over the mean, the likelier. The
    // lead, unlike the deviation of all scores, does not shrink as the
    // memory grows, which would let the virtual place outweigh any match.
    constexpr float kMaxVirtualPlace = 10.0f;
    const float lead = best - mean;
    float virtualPlace = 1.0f;
    if (reference > 0.0f)
        virtualPlace += lead * kMaxVirtualPlace > reference ? reference / lead : kMaxVirtualPlace;
    if (virtualPlaceScore >= 0.0f)
        virtualPlace = std::max(virtualPlace, adjust(virtualPlaceScore));
    // A best match a few times the chance level is no better than a new
    // place: look-alike places share that many words. A clear match leaves
    // the virtual place its weight from the lead alone.
    constexpr float kNewPlaceLevel = 5.0f;
    if (best < 3.0f * kNewPlaceLevel * chanceScore)
        virtualPlace = std::max(virtualPlace, adjust(kNewPlaceLevel * chanceScore));
    likelihood[BayesFilter::kVirtualPlaceId] = virtualPlace;
    return likelihood;
}

BayesFilter::BayesFilter()
{
    std::string error;
    setPrediction("0.1 0.24 0.18 0.1 0.04 0.01", error);
}

bool BayesFilter::setPrediction(const std::string& text, std::string& error)
{
    std::vector<float> values;
    for (const std::string& part : uSplit(text, ' ')) {
        if (part.empty())
            continue;
        char* end = nullptr;
        const float v = std::strtof(part.c_str(), &end);
        if (end == part.c_str() || *end != '\0' || !std::isfinite(v) || v < 0.0f) {
            error = "\"" + part + "\" is not a probability";
            return false;
        }
        values.push_back(v);
    }
    if (values.size() < 2) {
        error = "at least the virtual place and the loop closure probabilities are needed";
        return false;
    }
    float sum = values[0] + values[1];
    for (size_t i = 2; i < values.size(); ++i)
        sum += 2.0f * values[i];
    if (sum <= 0.0f) {
        error = "the probabilities sum to 0";
        return false;
    }
    _prediction = values;
    return true;
}

std::map<int, float> BayesFilter::transition(int from, const std::map<int, float>& places, const Memory& memory) const
{
    std::map<int, float> to;
    if (from == kVirtualPlaceId) {
        const size_t count = places.size() - 1;
        to[kVirtualPlaceId] = count ? _virtualPlacePrior : 1.0f;
        if (count) {
            const float share = (1.0f - _virtualPlacePrior) / static_cast<float>(count);
            for (const auto& p : places)
                if (p.first != kVirtualPlaceId)
                    to[p.first] = share;
        }
        return to;
    }
    to[kVirtualPlaceId] = _prediction[0];
    if (places.count(from))
        to[from] = _prediction[1];
    for (const auto& n : memory.wmNeighbors(from, neighborsCount()))
        if (places.count(n.first))
            to[n.first] += _prediction[static_cast<size_t>(n.second) + 1];
    // Missing neighbours (ends of the path) give their share to the others.
    float sum = 0.0f;
    for (const auto& t : to)
        sum += t.second;
    if (sum > 0.0f)
        for (auto& t : to)
            t.second /= sum;
    return to;
}

std::map<int, float> BayesFilter::predict(const std::map<int, float>& last, const std::map<int, float>& places,
                                          const Memory& memory) const
{
    std::map<int, float> prior;
    for (const auto& p : places)
        prior[p.first] = 0.0f;
    const size_t count = places.size() - 1;
    // Leaving a place's neighbourhood is going to the virtual place, which
    // hands on its share to every place at once: the camera may have come
    // back to a known place, and waiting an image to say so would leave the
    // belief on the place it left.
    const float relay = count ? 1.0f - _virtualPlacePrior : 0.0f;
    double jump = 0.0;
    for (const auto& from : last) {
        if (from.second <= 0.0f)
            continue;
        for (const auto& to : transition(from.first, places, memory)) {
            auto it = prior.find(to.first);
            if (it == prior.end())
                continue;
            float mass = from.second * to.second;
            if (to.first == kVirtualPlaceId && from.first != kVirtualPlaceId) {
                jump += static_cast<double>(mass * relay);
                mass -= mass * relay;
            }
            it->second += mass;
        }
    }
    if (jump > 0.0)
        for (auto& p : prior)
            if (p.first != kVirtualPlaceId)
                p.second += static_cast<float>(jump / static_cast<double>(count));
    return prior;
}

const std::map<int, float>& BayesFilter::update(const std::map<int, float>& likelihood, const Memory& memory)
{
    const std::map<int, float> start{{kVirtualPlaceId, 1.0f}};
    std::map<int, float> posterior = predict(_posterior.empty() ? start : _posterior, likelihood, memory);
    float sum = 0.0f;
    for (auto& p : posterior) {
        p.second *= likelihood.at(p.first);
        sum += p.second;
    }
    if (sum > 0.0f && std::isfinite(sum)) {
        for (auto& p : posterior)
            p.second /= sum;
    } else {
        // Nothing left anywhere: start again from the virtual place.
        for (auto& p : posterior)
            p.second = p.first == kVirtualPlaceId ? 1.0f : 0.0f;
    }
    _posterior.swap(posterior);
    return _posterior;
}

std::string BayesFilter::dumpPrediction(const Memory& memory) const
{
    std::ostringstream out;
    out << "# to\\from";
    for (const auto& from : _posterior)
        out << ' ' << from.first;
    out << '\n';
    // Column j: where a belief all on place j goes in one move.
    std::map<int, std::map<int, float>> columns;
    for (const auto& from : _posterior)
        columns[from.first] = predict({{from.first, 1.0f}}, _posterior, memory);
    for (const auto& to : _posterior) {
        out << to.first;
        for (const auto& from : _posterior) {
            const auto& column = columns[from.first];
            const auto it = column.find(to.first);
            out << ' ' << (it == column.end() ? 0.0f : it->second);
        }
        out << '\n';
    }
    return out.str();
}

} // namespace zelmar
