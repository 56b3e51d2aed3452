/*
 * Uses the standard tree maps as the reference for SortedVectorMultimap and SortedVectorUniqueMap.
 * The same keys go into both kinds, then contents, order and lookups are compared, for present and
 * absent keys alike. A second slot checks the two maps inside Signature, which setWords fills with
 * the keypoints of each word and the number of times it occurs.
 */
#include <QtTest>

#include <map>
#include <vector>

#include "detector/Signature.h"
#include "TestSupport.h"

using namespace zelmar;

// Makes the vector usable as a column type of the test table; the macro has to stand at global
// scope.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

using Entries = std::vector<std::pair<int, int>>;

// The entries as the tree map of the same kind keeps them.
template <typename Flat>
Entries entriesOf(const Flat& flat)
{
    return Entries(flat.begin(), flat.end());
}

template <typename Standard>
Entries standardEntries(const Standard& standard)
{
    // The tree maps store pairs with a const key. Copying them into plain pairs gives both sides
    // the same type for QCOMPARE.
    return Entries(standard.begin(), standard.end());
}

} // namespace

// The places' word maps against the tree maps they replace: same order,
// same duplicates, same answers, whichever way they are filled.
class TestSortedVectorMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsWhatTheTreeMapsKeep_data()
    {
        QTest::addColumn<std::vector<int>>("keys");
        QTest::newRow("empty") << std::vector<int>{};
        QTest::newRow("one") << std::vector<int>{7};
        QTest::newRow("ascending") << std::vector<int>{1, 2, 3, 4};
        QTest::newRow("descending") << std::vector<int>{9, 5, 3, 1};
        QTest::newRow("duplicates scattered") << std::vector<int>{4, 1, 4, 2, 1, 4, 9, 2};
        QTest::newRow("all the same") << std::vector<int>{3, 3, 3};
        QTest::newRow("negative and zero") << std::vector<int>{0, -2, 5, -2, 0};
    }
    void keepsWhatTheTreeMapsKeep()
    {
        QFETCH(std::vector<int>, keys);
        // The value tells the entries of one key apart: their order is that
        // of insertion.
        std::multimap<int, int> treeMulti;
        std::map<int, int> treeUnique, treeCounts;
        SortedVectorMultimap<int, int> inserted;
        SortedVectorUniqueMap<int, int> insertedUnique, counts;
        Entries all;
        // For the keys 4, 1, 4, 2, 1, 4, 9, 2 the multimap ends as (1,1) (1,4) (2,3) (2,7) (4,0)
        // (4,2) (4,5) (9,6). The unique map keeps the first value of each key, (1,1) (2,3) (4,0)
        // (9,6), and the counts are 2, 2, 3 and 1.
        for (size_t i = 0; i < keys.size(); ++i) {
            const int value = static_cast<int>(i);
            treeMulti.emplace(keys[i], value);
            treeUnique.emplace(keys[i], value);
            ++treeCounts[keys[i]];
            inserted.emplace(keys[i], value);
            insertedUnique.insert({keys[i], value});
            // A key not yet present must start from 0, as operator[] of std::map does.
            ++counts[keys[i]];
            all.emplace_back(keys[i], value);
        }
        // These take all entries at once, still in unsorted order, so the constructors have to
        // sort without swapping entries of equal key.
        const SortedVectorMultimap<int, int> built(all);
        const SortedVectorUniqueMap<int, int> builtUnique(all);
        const SortedVectorMultimap<int, int> converted(treeMulti);

        QCOMPARE(entriesOf(inserted), standardEntries(treeMulti));
        QCOMPARE(entriesOf(built), standardEntries(treeMulti));
        QCOMPARE(entriesOf(converted), standardEntries(treeMulti));
        QCOMPARE(standardEntries(built.toStandard()), standardEntries(treeMulti));
        QCOMPARE(entriesOf(insertedUnique), standardEntries(treeUnique));
        QCOMPARE(entriesOf(builtUnique), standardEntries(treeUnique));
        QCOMPARE(entriesOf(counts), standardEntries(treeCounts));
        QVERIFY(built == inserted);
        QCOMPARE(built.size(), treeMulti.size());
        QCOMPARE(built.empty(), treeMulti.empty());

        // Every key present and a few absent ones around them.
        std::vector<int> probes{-100, 100};
        // The neighbours hit the gaps: with keys 9, 5, 3, 1 the probe 4 falls between two entries,
        // while -100 and 100 lie outside.
        for (const int key : keys)
            for (const int near : {key - 1, key, key + 1})
                probes.push_back(near);
        for (const int key : probes) {
            QCOMPARE(built.count(key), treeMulti.count(key));
            QCOMPARE(builtUnique.count(key), treeUnique.count(key));
            // For an absent key both ranges are empty, so the copies compare equal without a
            // special case.
            const auto range = built.equal_range(key);
            const auto treeRange = treeMulti.equal_range(key);
            QCOMPARE(Entries(range.first, range.second), Entries(treeRange.first, treeRange.second));
            const auto found = built.find(key);
            // Iterators of two containers cannot be compared with each other, so hit or miss is
            // compared instead.
            QCOMPARE(found == built.end(), treeMulti.find(key) == treeMulti.end());
            if (found != built.end()) {
                // The first of the key's entries, as a lookup in the tree's order gives it.
                QCOMPARE(found->second, treeRange.first->second);
                QCOMPARE(builtUnique.at(key), treeUnique.at(key));
            } else {
                // A missing key must throw like std::map::at and not add an entry.
                QVERIFY_THROWS_EXCEPTION(std::out_of_range, builtUnique.at(key));
            }
        }
    }

    void signatureCountsItsWords()
    {
        Signature s;
        s.setWords({{5, cv::KeyPoint(1, 1, 2)}, {2, cv::KeyPoint(2, 2, 2)}, {5, cv::KeyPoint(3, 3, 2)}});
        // Word 5 came twice and word 2 once, and the counts are sorted by word.
        QCOMPARE(entriesOf(s.wordCounts), (Entries{{2, 1}, {5, 2}}));
        // The keypoints of a repeated word in the order they came.
        const auto five = s.words.equal_range(5);
        QCOMPARE(std::distance(five.first, five.second), 2L);
        // The x coordinates 1 and 3 tell the two keypoints of word 5 apart.
        QCOMPARE(five.first->second.pt.x, 1.0f);
        QCOMPARE(std::next(five.first)->second.pt.x, 3.0f);
        // Setting an empty list must replace the earlier words, not add to them.
        s.setWords({});
        QVERIFY(s.words.empty() && s.wordCounts.empty());
    }
};

ZELMAR_TEST_MAIN(TestSortedVectorMap)
#include "tst_sortedvectormap.moc"
