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
                                        const std::set<int>& places, bool bestShown)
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
    // the virtual place its weight from the lead alone, as does one whose
    // words lie as in the place: a view the light or a blur left few words
    // in, not a look-alike.
    constexpr float kNewPlaceLevel = 5.0f;
    if (!bestShown && best < 3.0f * kNewPlaceLevel * chanceScore)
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
        float v = 0.0f;
        if (!uParseNumber(part, v) || v < 0.0f) {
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

namespace {

// Position of id in the ascending ids, -1 when absent.
int positionOf(const std::vector<int>& ids, int id)
{
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    return it != ids.end() && *it == id ? static_cast<int>(it - ids.begin()) : -1;
}

template <typename Key, typename Value>
std::vector<Key> keysOf(const std::map<Key, Value>& map)
{
    std::vector<Key> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

// The links between WM places over their positions in WM's order, built
// once per image: the neighbourhood of every place is then walked without a
// tree lookup or an allocation per link.
class WmGraph {
public:
    explicit WmGraph(const Memory& memory)
    {
        const std::set<int>& wm = memory.workingMemory();
        _ids.assign(wm.begin(), wm.end());
        _start.reserve(_ids.size() + 1);
        _start.push_back(0);
        // WM ids and the signatures both ascend: one walk over the signatures
        // finds each WM place's own, where a search per place would not.
        const std::map<int, Signature>& signatures = memory.signatures();
        auto place = signatures.begin();
        for (const int id : _ids) {
            while (place != signatures.end() && place->first < id)
                ++place;
            if (place != signatures.end() && place->first == id) {
                for (const int n : place->second.neighbors) {
                    const int position = positionOf(_ids, n);
                    if (position >= 0)
                        _links.push_back(position);
                }
            }
            _start.push_back(_links.size());
        }
        _stamp.assign(_ids.size(), 0);
    }

    const std::vector<int>& ids() const { return _ids; }

    // The places within maxDistance links of the place at position from
    // (itself excluded), as (position, distance): what Memory::wmNeighbors
    // finds.
    void around(int from, int maxDistance, std::vector<std::pair<int, int>>& found)
    {
        found.clear();
        if (maxDistance < 1)
            return;
        ++_mark;
        _stamp[static_cast<size_t>(from)] = _mark;
        visit(from, 1, found);
        size_t begin = 0, end = found.size();
        for (int distance = 2; distance <= maxDistance && begin < end; ++distance) {
            for (size_t f = begin; f < end; ++f)
                visit(found[f].first, distance, found);
            begin = end;
            end = found.size();
        }
    }

private:
    void visit(int position, int distance, std::vector<std::pair<int, int>>& found)
    {
        const size_t first = _start[static_cast<size_t>(position)], last = _start[static_cast<size_t>(position) + 1];
        for (size_t k = first; k < last; ++k) {
            const int n = _links[k];
            if (_stamp[static_cast<size_t>(n)] != _mark) {
                _stamp[static_cast<size_t>(n)] = _mark;
                found.emplace_back(n, distance);
            }
        }
    }

    std::vector<int> _ids;
    std::vector<size_t> _start;
    std::vector<int> _links;
    // Places seen by the current walk carry its mark.
    std::vector<unsigned> _stamp;
    unsigned _mark = 0;
};

// The position in ids of each of some ids (both ascending), -1 for none.
std::vector<int> positionsIn(const std::vector<int>& some, const std::vector<int>& ids)
{
    std::vector<int> positions(some.size(), -1);
    for (size_t s = 0, i = 0; s < some.size() && i < ids.size();) {
        if (some[s] < ids[i])
            ++s;
        else if (ids[i] < some[s])
            ++i;
        else
            positions[s++] = static_cast<int>(i++);
    }
    return positions;
}

// Sets map to the keys ids with values, keeping the nodes of the keys it
// already holds.
void assignSorted(std::map<int, float>& map, const std::vector<int>& ids, const std::vector<float>& values)
{
    auto it = map.begin();
    for (size_t i = 0; i < ids.size(); ++i) {
        while (it != map.end() && it->first < ids[i])
            it = map.erase(it);
        if (it != map.end() && it->first == ids[i]) {
            it->second = values[i];
            ++it;
        } else {
            map.emplace_hint(it, ids[i], values[i]);
        }
    }
    map.erase(it, map.end());
}

} // namespace

std::vector<float> BayesFilter::predict(const std::map<int, float>& last, const std::vector<int>& places,
                                        const Memory& memory) const
{
    std::vector<float> prior(places.size(), 0.0f);
    const int virtualPlace = positionOf(places, kVirtualPlaceId);
    const size_t count = places.size() - 1;
    // Leaving a place's neighbourhood is going to the virtual place, which
    // hands on its share to every place at once: the camera may have come
    // back to a known place, and waiting an image to say so would leave the
    // belief on the place it left.
    const float relay = count ? 1.0f - _virtualPlacePrior : 0.0f;
    WmGraph graph(memory);
    const std::vector<int> wmToPlace = positionsIn(graph.ids(), places);
    std::vector<std::pair<int, int>> around;
    // Where one place goes: (position in places, probability), by position.
    std::vector<std::pair<int, float>> to;
    double jump = 0.0;
    for (const auto& from : last) {
        if (from.second <= 0.0f)
            continue;
        if (from.first == kVirtualPlaceId) {
            // The virtual place stays with its prior and gives the rest to
            // every place alike.
            const float share = count ? (1.0f - _virtualPlacePrior) / static_cast<float>(count) : 0.0f;
            if (virtualPlace >= 0)
                prior[static_cast<size_t>(virtualPlace)] += from.second * (count ? _virtualPlacePrior : 1.0f);
            for (size_t p = 0; p < places.size(); ++p)
                if (static_cast<int>(p) != virtualPlace)
                    prior[p] += from.second * share;
            continue;
        }
        to.clear();
        const int self = positionOf(places, from.first);
        if (self >= 0)
            to.emplace_back(self, _prediction[1]);
        const int wmPosition = positionOf(graph.ids(), from.first);
        if (wmPosition >= 0) {
            graph.around(wmPosition, neighborsCount(), around);
            for (const auto& n : around)
                if (wmToPlace[static_cast<size_t>(n.first)] >= 0)
                    to.emplace_back(wmToPlace[static_cast<size_t>(n.first)],
                                    _prediction[static_cast<size_t>(n.second) + 1]);
        } else {
            // A place outside WM (of STM, or gone to the long-term memory)
            // reaches WM through its own links, if it still has any.
            for (const auto& n : memory.wmNeighbors(from.first, neighborsCount())) {
                const int position = positionOf(places, n.first);
                if (position >= 0)
                    to.emplace_back(position, _prediction[static_cast<size_t>(n.second) + 1]);
            }
        }
        std::sort(to.begin(), to.end());
        // Missing neighbours (ends of the path) give their share to the
        // others: summed in the order of the ids, the virtual place first.
        float toVirtualPlace = _prediction[0];
        float sum = 0.0f;
        sum += toVirtualPlace;
        for (const auto& t : to)
            sum += t.second;
        if (sum > 0.0f) {
            toVirtualPlace /= sum;
            for (auto& t : to)
                t.second /= sum;
        }
        if (virtualPlace >= 0) {
            float mass = from.second * toVirtualPlace;
            jump += static_cast<double>(mass * relay);
            mass -= mass * relay;
            prior[static_cast<size_t>(virtualPlace)] += mass;
        }
        for (const auto& t : to)
            prior[static_cast<size_t>(t.first)] += from.second * t.second;
    }
    if (jump > 0.0)
        for (size_t p = 0; p < places.size(); ++p)
            if (static_cast<int>(p) != virtualPlace)
                prior[p] += static_cast<float>(jump / static_cast<double>(count));
    return prior;
}

const std::map<int, float>& BayesFilter::update(const std::map<int, float>& likelihood, const Memory& memory)
{
    const std::map<int, float> start{{kVirtualPlaceId, 1.0f}};
    const std::vector<int> places = keysOf(likelihood);
    std::vector<float> posterior = predict(_posterior.empty() ? start : _posterior, places, memory);
    float sum = 0.0f;
    size_t p = 0;
    for (const auto& l : likelihood) {
        posterior[p] *= l.second;
        sum += posterior[p++];
    }
    if (sum > 0.0f && std::isfinite(sum)) {
        for (float& value : posterior)
            value /= sum;
    } else {
        // Nothing left anywhere: start again from the virtual place.
        for (size_t i = 0; i < places.size(); ++i)
            posterior[i] = places[i] == kVirtualPlaceId ? 1.0f : 0.0f;
    }
    assignSorted(_posterior, places, posterior);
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
    const std::vector<int> places = keysOf(_posterior);
    std::vector<std::vector<float>> columns;
    for (const int from : places)
        columns.push_back(predict({{from, 1.0f}}, places, memory));
    for (size_t to = 0; to < places.size(); ++to) {
        out << places[to];
        for (const auto& column : columns)
            out << ' ' << column[to];
        out << '\n';
    }
    return out.str();
}

} // namespace zelmar
