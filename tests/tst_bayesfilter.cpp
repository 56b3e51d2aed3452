#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <sstream>

#include "detector/BayesFilter.h"
#include "detector/Memory.h"

using namespace zelmar;

namespace {

constexpr int kVp = BayesFilter::kVirtualPlaceId;

// A place put in WM (or in STM) with the links given (links to places not
// there yet are made when those come).
struct PlaceLinks {
    int id;
    std::set<int> neighbors;
    bool shortTerm = false;
};

// One run of the filter: a memory, a model, and per image the likelihood of
// the places (kVp included) and the WM place taken out before that image.
struct Scenario {
    std::vector<PlaceLinks> places;
    std::string prediction;
    float virtualPlacePrior = 0.9f;
    std::vector<std::map<int, float>> likelihoods;
    std::map<int, int> takenOutBefore; // image index -> place id
};

void build(Memory& memory, const std::vector<PlaceLinks>& places)
{
    for (const PlaceLinks& p : places) {
        Signature s;
        s.id = p.id;
        s.setWords({{p.id, cv::KeyPoint()}});
        s.neighbors = p.neighbors;
        QVERIFY(memory.putBack(std::move(s), p.shortTerm));
    }
}

// The filter's step as the textbook writes it: a full matrix of the moves
// between every pair of places, in double precision. From a place: to the
// virtual place, staying, to each WM place within reach by its distance,
// normalised over the places there are; what goes to the virtual place is
// handed on (but its prior) to every place alike. From the virtual place: its
// prior stays, the rest is spread evenly.
std::map<int, double> denseStep(const std::map<int, double>& last, const std::map<int, float>& likelihood,
                                const Memory& memory, const std::vector<float>& prediction, double vpPrior)
{
    std::vector<int> ids;
    for (const auto& l : likelihood)
        ids.push_back(l.first);
    const size_t n = ids.size();
    const double count = static_cast<double>(n - 1);
    const double relay = n > 1 ? 1.0 - vpPrior : 0.0;
    auto indexOf = [&](int id) {
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
    };
    // Every place's column, the places that left since the last image too.
    std::map<int, std::vector<double>> columns;
    for (const auto& from : last) {
        std::vector<double> column(n, 0.0);
        if (from.first == kVp) {
            for (size_t j = 0; j < n; ++j)
                column[j] = ids[j] == kVp ? (n > 1 ? vpPrior : 1.0) : (1.0 - vpPrior) / count;
        } else {
            std::map<int, double> weights{{kVp, prediction[0]}};
            if (indexOf(from.first) >= 0)
                weights[from.first] = prediction[1];
            for (const auto& nb : memory.wmNeighbors(from.first, static_cast<int>(prediction.size()) - 2))
                if (indexOf(nb.first) >= 0)
                    weights[nb.first] = prediction[static_cast<size_t>(nb.second) + 1];
            double sum = 0.0;
            for (const auto& w : weights)
                sum += w.second;
            for (const auto& w : weights) {
                const double share = w.second / sum;
                if (w.first != kVp) {
                    column[static_cast<size_t>(indexOf(w.first))] += share;
                } else {
                    if (indexOf(kVp) >= 0)
                        column[static_cast<size_t>(indexOf(kVp))] += share * (1.0 - relay);
                    for (size_t j = 0; j < n; ++j)
                        if (ids[j] != kVp)
                            column[j] += share * relay / count;
                }
            }
        }
        columns[from.first] = column;
    }
    std::map<int, double> posterior;
    double total = 0.0;
    for (size_t j = 0; j < n; ++j) {
        double prior = 0.0;
        for (const auto& from : last)
            prior += columns[from.first][j] * from.second;
        posterior[ids[j]] = prior * likelihood.at(ids[j]);
        total += posterior[ids[j]];
    }
    for (auto& p : posterior)
        p.second = total > 0.0 ? p.second / total : (p.first == kVp ? 1.0 : 0.0);
    return posterior;
}

std::vector<float> predictionValues(const std::string& text)
{
    std::vector<float> values;
    std::istringstream in(text);
    for (float v; in >> v;)
        values.push_back(v);
    return values;
}

// The WM places of ids first..last (kVp included) with likelihood 1 but
// those given.
std::map<int, float> likelihoodOver(int first, int last, const std::map<int, float>& raised)
{
    std::map<int, float> l{{kVp, 1.0f}};
    for (int id = first; id <= last; ++id)
        l[id] = 1.0f;
    for (const auto& r : raised)
        l[r.first] = r.second;
    return l;
}

std::vector<PlaceLinks> chain(int first, int last)
{
    std::vector<PlaceLinks> places;
    for (int id = first; id <= last; ++id)
        places.push_back({id, id > first ? std::set<int>{id - 1} : std::set<int>{}});
    return places;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestBayesFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void posteriorIsTheFullMatrixProduct_data();
    void posteriorIsTheFullMatrixProduct();
    void predictionColumnsKeepTheWholeBelief();
    void aFrenchLocaleKeepsTheDefaultPrediction();
};

// Under a French desktop the C library reads "0.1" as 0: the filter once
// started without any prediction and crashed at its first update.
void TestBayesFilter::aFrenchLocaleKeepsTheDefaultPrediction()
{
    QVERIFY2(std::setlocale(LC_ALL, "fr_FR.UTF-8"), "the fr_FR.UTF-8 locale is not installed (locales-all)");
    const BayesFilter filter;
    std::string error;
    BayesFilter changed;
    const bool accepted = changed.setPrediction("0.2 0.3 0.25", error);
    std::setlocale(LC_ALL, "C");
    QCOMPARE(filter.prediction(), (std::vector<float>{0.1f, 0.24f, 0.18f, 0.1f, 0.04f, 0.01f}));
    QVERIFY2(accepted, error.c_str());
    QCOMPARE(changed.prediction(), (std::vector<float>{0.2f, 0.3f, 0.25f}));
}

void TestBayesFilter::posteriorIsTheFullMatrixProduct_data()
{
    QTest::addColumn<Scenario>("scenario");
    const std::string model = "0.1 0.24 0.18 0.1 0.04 0.01";

    Scenario ends;
    ends.places = chain(1, 7);
    ends.prediction = model;
    for (const int at : {1, 2, 3, 7, 6})
        ends.likelihoods.push_back(likelihoodOver(1, 7, {{at, 25.0f}, {kVp, 2.0f}}));
    QTest::newRow("short path: the reach passes both ends") << ends;

    // 10 joins three stretches; 30 stands alone; 40-44 link up once 42
    // arrives between them.
    Scenario junction;
    junction.places = chain(1, 20);
    junction.places.push_back({21, {10}});
    for (int id = 22; id <= 25; ++id)
        junction.places.push_back({id, {id - 1}});
    junction.places.push_back({30, {}});
    for (const int id : {40, 41, 43, 44, 42})
        junction.places.push_back({id, {id - 1, id + 1}});
    junction.prediction = model;
    for (const int at : {9, 10, 21, 22, 30, 42})
        junction.likelihoods.push_back(likelihoodOver(1, 44, {{at, 40.0f}, {at + 1, 6.0f}, {kVp, 1.5f}}));
    for (auto& l : junction.likelihoods)
        for (const int missing : {26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39})
            l.erase(missing);
    QTest::newRow("junctions, a lone place and a stretch joined last") << junction;

    // Places leave WM between images: the belief they held moves on from
    // where they were, and the walk no longer passes through them.
    Scenario leaving = junction;
    leaving.takenOutBefore = {{2, 10}, {3, 22}, {4, 41}};
    for (size_t i = 0; i < leaving.likelihoods.size(); ++i)
        for (const auto& out : leaving.takenOutBefore)
            if (static_cast<int>(i) >= out.first)
                leaving.likelihoods[i].erase(out.second);
    QTest::newRow("places leaving WM between images") << leaving;

    // The likelihood may hold fewer places than WM: the reach still passes
    // through the others.
    Scenario fewer;
    fewer.places = chain(1, 12);
    fewer.prediction = model;
    for (const int at : {3, 4, 5, 6}) {
        std::map<int, float> l = likelihoodOver(1, 12, {{at, 30.0f}});
        l.erase(at + 1);
        l.erase(8);
        fewer.likelihoods.push_back(l);
    }
    QTest::newRow("likelihood over part of WM") << fewer;

    // A likelihood may hold places of STM: their reach goes through WM only.
    Scenario shortTerm;
    shortTerm.places = chain(1, 10);
    shortTerm.places.push_back({11, {10}, true});
    shortTerm.places.push_back({12, {11}, true});
    shortTerm.prediction = model;
    for (const int at : {11, 12, 9})
        shortTerm.likelihoods.push_back(likelihoodOver(1, 12, {{at, 30.0f}}));
    QTest::newRow("likelihood over places of STM too") << shortTerm;

    Scenario noReach;
    noReach.places = chain(1, 6);
    noReach.prediction = "0.2 0.8";
    noReach.virtualPlacePrior = 0.5f;
    for (const int at : {2, 3, 3})
        noReach.likelihoods.push_back(likelihoodOver(1, 6, {{at, 12.0f}}));
    QTest::newRow("no neighbour in reach, even virtual place prior") << noReach;

    // Nothing is likely anywhere: the belief starts again from the virtual
    // place, then follows the next likelihood.
    Scenario empty;
    empty.places = chain(1, 5);
    empty.prediction = model;
    empty.likelihoods = {likelihoodOver(1, 5, {{3, 9.0f}}), likelihoodOver(1, 5, {}),
                         likelihoodOver(1, 5, {{1, 4.0f}})};
    for (auto& l : empty.likelihoods[1])
        l.second = 0.0f;
    QTest::newRow("a likelihood of zero everywhere") << empty;

    Scenario alone;
    alone.prediction = model;
    alone.likelihoods = {{{kVp, 3.0f}}, {{kVp, 1.0f}}};
    QTest::newRow("no place but the virtual one") << alone;
}

void TestBayesFilter::posteriorIsTheFullMatrixProduct()
{
    QFETCH(Scenario, scenario);
    Memory memory;
    build(memory, scenario.places);
    BayesFilter bayes;
    std::string error;
    QVERIFY2(bayes.setPrediction(scenario.prediction, error), error.c_str());
    bayes.setVirtualPlacePrior(scenario.virtualPlacePrior);
    const std::vector<float> prediction = predictionValues(scenario.prediction);

    std::map<int, double> expected{{kVp, 1.0}};
    for (size_t image = 0; image < scenario.likelihoods.size(); ++image) {
        const auto out = scenario.takenOutBefore.find(static_cast<int>(image));
        if (out != scenario.takenOutBefore.end()) {
            Signature gone;
            QVERIFY(memory.takeOut(out->second, gone));
        }
        const std::map<int, float>& likelihood = scenario.likelihoods[image];
        expected = denseStep(expected, likelihood, memory, prediction, scenario.virtualPlacePrior);
        const std::map<int, float>& posterior = bayes.update(likelihood, memory);
        QCOMPARE(posterior.size(), expected.size());
        double sum = 0.0;
        for (const auto& e : expected) {
            const auto p = posterior.find(e.first);
            QVERIFY2(p != posterior.end(), qPrintable(QString("image %1: place %2 missing").arg(image).arg(e.first)));
            QVERIFY2(std::fabs(p->second - e.second) < 1e-6,
                     qPrintable(QString("image %1, place %2: %3, expected %4")
                                    .arg(image)
                                    .arg(e.first)
                                    .arg(static_cast<double>(p->second), 0, 'g', 9)
                                    .arg(e.second, 0, 'g', 9)));
            sum += p->second;
        }
        QVERIFY2(std::fabs(sum - 1.0) < 1e-5, qPrintable(QString::number(sum, 'g', 9)));
    }
}

// Each column of the prediction matrix is where a belief all on one place
// goes in one move: its values sum to 1, none is lost at the ends of a path
// or at a junction.
void TestBayesFilter::predictionColumnsKeepTheWholeBelief()
{
    Memory memory;
    std::vector<PlaceLinks> places = chain(1, 9);
    places.push_back({12, {5}});
    places.push_back({13, {12}});
    build(memory, places);
    BayesFilter bayes;
    bayes.update(likelihoodOver(1, 13, {{5, 20.0f}}), memory);
    bayes.update(likelihoodOver(1, 13, {{6, 20.0f}}), memory);
    std::istringstream dump(bayes.dumpPrediction(memory));
    std::string header;
    std::getline(dump, header);
    const size_t columns = static_cast<size_t>(std::count(header.begin(), header.end(), ' ')) - 1;
    QCOMPARE(columns, bayes.posterior().size());
    std::vector<double> sums(columns, 0.0);
    size_t rows = 0;
    for (std::string line; std::getline(dump, line); ++rows) {
        std::istringstream in(line);
        int to = 0;
        in >> to;
        QVERIFY(bayes.posterior().count(to));
        for (double& sum : sums) {
            double v = 0.0;
            QVERIFY(in >> v);
            sum += v;
        }
    }
    QCOMPARE(rows, columns);
    for (size_t j = 0; j < columns; ++j)
        QVERIFY2(std::fabs(sums[j] - 1.0) < 1e-5, qPrintable(QString("column %1: %2").arg(j).arg(sums[j])));
}

QTEST_GUILESS_MAIN(TestBayesFilter)
#include "tst_bayesfilter.moc"
