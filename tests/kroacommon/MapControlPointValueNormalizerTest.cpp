/*
 * Checks the map normaliser, which finds a raw key's result in a forward table and a result's key
 * in a separate reverse table. It also checks the constant normaliser, which answers every input
 * with one fixed pair. Keys fold to upper case unless the map is case-sensitive. The tests show
 * where the two tables drift apart: re-puts, shared results, removals and archives holding only
 * one table. They also cover how enumeration bounds the queue, how checksum and archive treat
 * order, and that a failed allocation loses no mapping. IsDeeplyEqualTo is used wherever the
 * context info set by Stamped must come back too.
 */
#include <gtest/gtest.h>

#include "FailingAllocations.h"
#include "norm/MapControlPointValueNormalizer.h"
#include "NormalizerTestSupport.h"

using namespace normalizer_test;
using hekt::ConstantControlPointValueNormalizer;
using hekt::MapControlPointValueNormalizer;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// These are the archive `what` codes. MAP_CODE is also the checksum base: an empty folding map
// sums to MAP_CODE − 1.
const uint32_t MAP_CODE = 0x6E6F7271;
const uint32_t CONSTANT_CODE = 0x6E6F7272;

// Context info lets deep comparisons tell apart copies of a value that are otherwise equal.
ControlPointValue Stamped(ControlPointValue v, int64_t timestamp)
{
  v.SetContextInfo(hekt::ValueContextInfo(timestamp, 1, 2));
  return v;
}

// Pre-filling the queue shows that `count` bounds the whole queue rather than the additions; only
// the values added by the call are returned.
std::vector<ControlPointValue> Enumerated(const MapControlPointValueNormalizer &n, uint32_t count,
                                          uint32_t alreadyQueued)
{
  morvel::Queue<ControlPointValue> queue;
  for (uint32_t i = 0; i < alreadyQueued; i++) queue.AddTail(Unset());
  EXPECT_EQ(0, n.EnumeratePossibleValues(count, queue));
  std::vector<ControlPointValue> added;
  for (uint32_t i = alreadyQueued; i < queue.GetNumItems(); i++) added.push_back(queue[i]);
  return added;
}

// Sizes are compared first, then each pair by deep equality.
bool Same(const std::vector<ControlPointValue> &want, const std::vector<ControlPointValue> &got)
{
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); i++) {
    if (!want[i].IsDeeplyEqualTo(got[i])) return false;
  }
  return true;
}

TEST(MapControlPointValueNormalizerTest, NewNormalizerIsEmpty)
{
  const MapControlPointValueNormalizer n(false);
  EXPECT_EQ(MAP_CODE - 1, n.CalculateChecksum());
  // Misses in either direction give an unset value, and FilterInputCharacter reports -1.
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, n.NormalizeValue(I(1), 0).GetValueType());
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, n.DenormalizeValue(S("x"), 0).GetValueType());
  morvel::String character("a");
  EXPECT_EQ(-1, n.FilterInputCharacter(character, "abc"));
  // An empty map adds nothing even at count 0, unlike the one value a non-empty map adds (see the
  // enumeration test).
  EXPECT_TRUE(Enumerated(n, 0, 0).empty());
}

TEST(MapControlPointValueNormalizerTest, StringKeysFoldUnlessCaseSensitive)
{
  struct Case { const char *name; bool caseSensitive; const char *in; bool found; };
  // A folding map stores and looks up keys in upper case, so any spelling finds "Low"; a
  // case-sensitive map matches only the exact spelling.
  const Case cases[] = {
    {"folded, upper", false, "LOW", true},
    {"folded, lower", false, "low", true},
    {"folded, as put", false, "Low", true},
    {"exact, as put", true, "Low", true},
    {"exact, lower", true, "low", false},
    {"exact, upper", true, "LOW", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MapControlPointValueNormalizer n(c.caseSensitive);
    ASSERT_EQ(0, n.PutMapping(S("Low"), I(0)));
    const ControlPointValue got = n.NormalizeValue(S(c.in), 0);
    EXPECT_TRUE((c.found ? I(0) : Unset()) == got) << got.ToString().Cstr();
    // The result is given back exactly as it was put; the key as stored.
    EXPECT_TRUE(S("Low") == n.DenormalizeValue(I(0), 0));
    // Enumeration shows the forward key as stored: "LOW" when folding, "Low" when not.
    EXPECT_TRUE(Same({S(c.caseSensitive ? "Low" : "LOW")}, Enumerated(n, 5, 0)));
  }

  // Results are never folded, even when they are strings.
  MapControlPointValueNormalizer n(false);
  ASSERT_EQ(0, n.PutMapping(I(1), S("mixed")));
  EXPECT_TRUE(S("mixed") == n.NormalizeValue(I(1), 0));
  // The reverse lookup of a folding map ignores case: "MIXED" finds the result stored as "mixed".
  EXPECT_TRUE(I(1) == n.DenormalizeValue(S("MIXED"), 0));
}

TEST(MapControlPointValueNormalizerTest, KeysIgnoreContextResultsKeepIt)
{
  MapControlPointValueNormalizer n(true);
  ASSERT_EQ(0, n.PutMapping(I(1), S("int")));
  // I(1) and F(1.0f) stay separate keys, so the value type is part of the key.
  ASSERT_EQ(0, n.PutMapping(F(1.0f), S("float")));
  EXPECT_TRUE(S("int") == n.NormalizeValue(I(1), 0));
  EXPECT_TRUE(S("float") == n.NormalizeValue(F(1.0f), 0));

  const ControlPointValue result = Stamped(F(0.5f), 99);
  ASSERT_EQ(0, n.PutMapping(Stamped(S("a"), 1), result));
  // Both puts land on one forward key despite different context, giving three forward items in
  // all.
  ASSERT_EQ(0, n.PutMapping(Stamped(S("a"), 2), result));
  EXPECT_EQ(3u, n.GetForwardTable().GetNumItems());
  EXPECT_TRUE(result.IsDeeplyEqualTo(n.NormalizeValue(S("a"), 0)));
  // The second put re-points the reverse entry, so denormalizing returns the key with timestamp 2.
  EXPECT_TRUE(Stamped(S("a"), 2).IsDeeplyEqualTo(n.DenormalizeValue(F(0.5f), 0)));
}

TEST(MapControlPointValueNormalizerTest, TablesKeepTheirAsymmetries)
{
  // A re-put leaves the old reverse entry.
  MapControlPointValueNormalizer reput(true);
  ASSERT_EQ(0, reput.PutMapping(S("a"), I(1)));
  // The forward entry now holds 2, while the reverse table keeps 1 → a and gains 2 → a.
  ASSERT_EQ(0, reput.PutMapping(S("a"), I(2)));
  EXPECT_TRUE(I(2) == reput.NormalizeValue(S("a"), 0));
  EXPECT_TRUE(S("a") == reput.DenormalizeValue(I(1), 0));
  EXPECT_TRUE(S("a") == reput.DenormalizeValue(I(2), 0));
  EXPECT_EQ(2u, reput.GetReverseTable().GetNumItems());

  // A shared result names the later value; removing the earlier one takes
  // the reverse entry all the same.
  MapControlPointValueNormalizer shared(true);
  ASSERT_EQ(0, shared.PutMapping(S("a"), I(1)));
  ASSERT_EQ(0, shared.PutMapping(S("b"), I(1)));
  EXPECT_TRUE(S("b") == shared.DenormalizeValue(I(1), 0));
  // Removing a deletes the reverse entry for a's result 1, even though it named b. Denormalizing 1
  // then misses while b still maps forward.
  EXPECT_EQ(0, shared.RemoveMapping(S("a")));
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, shared.DenormalizeValue(I(1), 0).GetValueType());
  EXPECT_TRUE(I(1) == shared.NormalizeValue(S("b"), 0));
  // b's reverse entry is gone: removing b reports it but removes b.
  EXPECT_EQ(-1, shared.RemoveMapping(S("b")));
  EXPECT_EQ(0u, shared.GetForwardTable().GetNumItems());

  const uint32_t before = reput.CalculateChecksum();
  // An unknown key reports -1 and changes nothing the checksum covers.
  EXPECT_EQ(-1, reput.RemoveMapping(S("zzz")));
  EXPECT_EQ(before, reput.CalculateChecksum());
}

TEST(MapControlPointValueNormalizerTest, EnumerationStopsAtTheCount)
{
  MapControlPointValueNormalizer n(true);
  for (int32_t i = 0; i < 3; i++) ASSERT_EQ(0, n.PutMapping(I(i), F(static_cast<float>(i))));
  struct Case { const char *name; uint32_t count; uint32_t queued; std::vector<ControlPointValue> want; };
  // `count` caps the queue length after each addition, so a non-empty map always adds at least one
  // value. Count 0 adds one, and count 5 on a queue of four adds one.
  const Case cases[] = {
    {"count 0 adds one", 0, 0, {I(0)}},
    {"count 2 on an empty queue", 2, 0, {I(0), I(1)}},
    {"count 5 on a queue of four", 5, 4, {I(0)}},
    {"room for all", 10, 0, {I(0), I(1), I(2)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Same(c.want, Enumerated(n, c.count, c.queued)));
  }
}

TEST(MapControlPointValueNormalizerTest, ChecksumIgnoresOrderArchiveKeepsIt)
{
  MapControlPointValueNormalizer ab(false), ba(false);
  ASSERT_EQ(0, ab.PutMapping(S("a"), I(1)));
  ASSERT_EQ(0, ab.PutMapping(S("b"), I(2)));
  ASSERT_EQ(0, ba.PutMapping(S("b"), I(2)));
  ASSERT_EQ(0, ba.PutMapping(S("a"), I(1)));
  // The checksum does not depend on insertion order.
  EXPECT_EQ(ab.CalculateChecksum(), ba.CalculateChecksum());

  morvel::Message abArchive, baArchive;
  ASSERT_EQ(0, ab.SaveToArchive(abArchive));
  ASSERT_EQ(0, ba.SaveToArchive(baArchive));
  // "m_v" holds two lists. List 0 holds forward pairs with folded keys; list 1 holds reverse
  // pairs, result first, key as put. Both follow insertion order.
  EXPECT_EQ((std::vector<std::string>{"m_v"}), FieldNames(abArchive));
  EXPECT_EQ(2u, abArchive.GetNumValuesInName("m_v", 0x63766931));
  EXPECT_TRUE(Same({S("A"), I(1), S("B"), I(2)}, ValueList(abArchive, "m_v")));
  EXPECT_TRUE(Same({I(1), S("a"), I(2), S("b")}, ValueList(abArchive, "m_v", 1)));
  EXPECT_TRUE(Same({S("B"), I(2), S("A"), I(1)}, ValueList(baArchive, "m_v")));

  MapControlPointValueNormalizer sensitive(true);
  // Case sensitivity adds one to the checksum.
  EXPECT_EQ(MAP_CODE - 1 + 1, sensitive.CalculateChecksum());
  ab.SetDataTypeKey(3);
  // The data type key enters the checksum.
  EXPECT_NE(ba.CalculateChecksum(), ab.CalculateChecksum());
}

TEST(MapControlPointValueNormalizerTest, RestoreKeepsBothTablesAsSaved)
{
  MapControlPointValueNormalizer n(true);
  n.SetDataTypeKey(5);
  ASSERT_EQ(0, n.PutMapping(S("a"), I(1)));
  // The re-put also gives the result context, which must survive the restore.
  ASSERT_EQ(0, n.PutMapping(S("a"), Stamped(I(2), 7)));  // leaves 1 -> a behind
  ASSERT_EQ(0, n.PutMapping(B(true), S("yes")));
  morvel::Message archive;
  ASSERT_EQ(0, n.SaveToArchive(archive));
  bool flag = false;
  // Only a case-sensitive map writes "m_cs".
  ASSERT_EQ(0, archive.FindBool("m_cs", 0, flag));
  EXPECT_TRUE(flag);

  MapControlPointValueNormalizer restored(false);
  // The target is folding, so the restored flag, data type key, stale reverse entry and stamped
  // result all come from the archive.
  ASSERT_EQ(0, restored.SetFromArchive(Reread(archive)));
  EXPECT_TRUE(restored.IsCaseSensitive());
  EXPECT_EQ(5, restored.GetDataTypeKey());
  EXPECT_EQ(n.CalculateChecksum(), restored.CalculateChecksum());
  EXPECT_TRUE(S("a") == restored.DenormalizeValue(I(1), 0));
  EXPECT_TRUE(Stamped(I(2), 7).IsDeeplyEqualTo(restored.NormalizeValue(S("a"), 0)));
  EXPECT_TRUE(Same(Enumerated(n, 10, 0), Enumerated(restored, 10, 0)));
  EXPECT_EQ(n.GetReverseTable().GetNumItems(), restored.GetReverseTable().GetNumItems());

  const morvel::ConstRef<MapControlPointValueNormalizer> clone(
    dynamic_cast<MapControlPointValueNormalizer *>(n.Clone()));
  ASSERT_FALSE(clone.IsNull());
  EXPECT_EQ(n.CalculateChecksum(), clone->CalculateChecksum());

  // A case-insensitive archive has no "m_cs" and restores the flag false.
  morvel::Message folded;
  ASSERT_EQ(0, MapControlPointValueNormalizer(false).SaveToArchive(folded));
  EXPECT_EQ(0u, folded.GetNumValuesInName("m_cs"));
  // Restoring without "m_cs" sets the flag false.
  ASSERT_EQ(0, restored.SetFromArchive(folded));
  EXPECT_FALSE(restored.IsCaseSensitive());
}

TEST(MapControlPointValueNormalizerTest, PartialAndForeignArchives)
{
  MapControlPointValueNormalizer n(true);
  ASSERT_EQ(0, n.PutMapping(I(1), I(2)));
  const uint32_t before = n.CalculateChecksum();
  morvel::Message foreign(CONSTANT_CODE);
  // A foreign `what` code is refused before anything changes.
  EXPECT_EQ(-1, n.SetFromArchive(foreign));
  EXPECT_EQ(before, n.CalculateChecksum());

  // No "m_v": both tables empty.
  EXPECT_EQ(0, n.SetFromArchive(morvel::Message(MAP_CODE)));
  EXPECT_EQ(0u, n.GetForwardTable().GetNumItems());
  EXPECT_EQ(0u, n.GetReverseTable().GetNumItems());

  // One item: the reverse table is not derived from the forward one.
  // An odd list: the unpaired last value is ignored. Keys are read as
  // stored, so a folding normalizer finds only upper-case ones.
  morvel::Message oneItem(MAP_CODE);
  // Pairs are K → 1 and j → 2, and the trailing "ODD" is dropped. "k" folds to "K" and is found;
  // "j" was stored lower case, so its folded lookup misses even though HasKey finds it.
  AddValueList(oneItem, "m_v", {S("K"), I(1), S("j"), I(2), S("ODD")});
  // The result is the same whether the archive is used as built or after a flatten round trip, and
  // nothing is printed.
  for (const morvel::Message &archive : {oneItem, Reread(oneItem)}) {
    CaptureStdout();
    ASSERT_EQ(0, n.SetFromArchive(archive));
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ(2u, n.GetForwardTable().GetNumItems());
    EXPECT_TRUE(I(1) == n.NormalizeValue(S("k"), 0));
    EXPECT_EQ(hekt::VALUE_TYPE_NONE, n.NormalizeValue(S("j"), 0).GetValueType());
    EXPECT_TRUE(n.GetForwardTable().HasKey(S("j")));
    EXPECT_FALSE(n.GetForwardTable().HasKey(S("ODD")));
    EXPECT_EQ(0u, n.GetReverseTable().GetNumItems());
  }
}

TEST(MapControlPointValueNormalizerTest, FailedReversePutLosesNoMapping)
{
  MapControlPointValueNormalizer n(true);
  // Re-puts fill the reverse table to its first size while the forward
  // table keeps one entry, so the next new reverse key must grow it.
  for (int32_t i = 1; i <= 7; i++) ASSERT_EQ(0, n.PutMapping(I(0), I(i)));
  ASSERT_EQ(7u, n.GetReverseTable().GetNumItems());

  // Captures the error reports printed by the failed puts so they stay out of the test output.
  CaptureStdout();
  {
    // Both a re-put with a new result and a put of a new key must report -1 when allocation fails.
    failing_allocations::Scope failNext(0);
    EXPECT_EQ(-1, n.PutMapping(I(0), I(8)));
  }
  {
    failing_allocations::Scope failNext(0);
    EXPECT_EQ(-1, n.PutMapping(I(5), I(9)));
  }
  GetCapturedStdout();
  // After the failures, 0 still maps to 7, key 5 is absent and both sizes are unchanged; the same
  // put then succeeds.
  EXPECT_TRUE(I(7) == n.NormalizeValue(I(0), 0));
  EXPECT_FALSE(n.GetForwardTable().HasKey(I(5)));
  EXPECT_EQ(1u, n.GetForwardTable().GetNumItems());
  EXPECT_EQ(7u, n.GetReverseTable().GetNumItems());
  EXPECT_EQ(0, n.PutMapping(I(5), I(9)));
}

TEST(MapControlPointValueNormalizerTest, CloneOutOfMemoryReportsAndGivesNull)
{
  const MapControlPointValueNormalizer map(false);
  const ConstantControlPointValueNormalizer constant;
  struct Case { const hekt::IControlPointValueNormalizer &n; const char *line; };
  // Each clone under a failed allocation prints one out-of-memory report and yields null. The
  // constant normaliser's report names the same header as the map's.
  const Case cases[] = {
    {map, "ERROR--OUT OF MEMORY!  (include/norm/MapControlPointValueNormalizer:80)\n"},
    {constant, "ERROR--OUT OF MEMORY!  (include/norm/MapControlPointValueNormalizer:116)\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.line, CloneOutOfMemoryReport(c.n));
}

TEST(ConstantControlPointValueNormalizerTest, EveryInputGivesTheConstant)
{
  // Both constants carry context so deep equality proves they come back whole.
  const ControlPointValue raw = Stamped(S("raw"), 11), normalised = Stamped(F(0.25f), 12);
  const ConstantControlPointValueNormalizer n(raw, normalised);
  for (const ControlPointValue &in : {Unset(), S("x"), F(3.0f)}) {
    EXPECT_TRUE(normalised.IsDeeplyEqualTo(n.NormalizeValue(in, 0)));
    EXPECT_TRUE(raw.IsDeeplyEqualTo(n.DenormalizeValue(in, 0)));
  }
  morvel::Queue<ControlPointValue> values;
  // The constant normaliser neither enumerates nor filters.
  EXPECT_EQ(-1, n.EnumeratePossibleValues(3, values));
  morvel::String character("a");
  EXPECT_EQ(-1, n.FilterInputCharacter(character, "abc"));
}

TEST(ConstantControlPointValueNormalizerTest, Archive)
{
  ConstantControlPointValueNormalizer n(Stamped(S("raw"), 11), Stamped(F(0.25f), 12));
  // A data type key of 0 is still written as "_dtk", beside "cc".
  n.SetDataTypeKey(0);
  morvel::Message archive;
  ASSERT_EQ(0, n.SaveToArchive(archive));
  EXPECT_EQ(CONSTANT_CODE, archive.what);
  EXPECT_EQ((std::vector<std::string>{"_dtk", "cc"}), FieldNames(archive));
  ConstantControlPointValueNormalizer restored;
  ASSERT_EQ(0, restored.SetFromArchive(Reread(archive)));
  EXPECT_EQ(n.CalculateChecksum(), restored.CalculateChecksum());
  EXPECT_EQ(0, restored.GetDataTypeKey());
  EXPECT_TRUE(n.GetNormalisedConstant().IsDeeplyEqualTo(restored.GetNormalisedConstant()));
  const morvel::ConstRef<ConstantControlPointValueNormalizer> clone(
    dynamic_cast<ConstantControlPointValueNormalizer *>(n.Clone()));
  ASSERT_FALSE(clone.IsNull());
  EXPECT_EQ(n.CalculateChecksum(), clone->CalculateChecksum());

  morvel::Message oneValue(CONSTANT_CODE);
  AddValueList(oneValue, "cc", {I(4)});
  // A "cc" list holding one value sets only the denormalised constant and leaves the normalised
  // one unset.
  ASSERT_EQ(0, restored.SetFromArchive(oneValue));
  EXPECT_TRUE(I(4) == restored.GetDenormalisedConstant());
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, restored.GetNormalisedConstant().GetValueType());

  // An archive with the right code but no "cc" succeeds and unsets both constants; a map archive
  // is refused.
  ASSERT_EQ(0, restored.SetFromArchive(morvel::Message(CONSTANT_CODE)));
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, restored.GetDenormalisedConstant().GetValueType());
  EXPECT_EQ(-1, restored.SetFromArchive(morvel::Message(MAP_CODE)));
}

}  // namespace
