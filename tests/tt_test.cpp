// Transposition table: sizing, replacement, generations and mate distances.
#include <gtest/gtest.h>

#include "tt.h"

// The allocation-failure test asks for more memory than exists; the
// sanitizers' allocators must then answer null as the ordinary one does.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

Key key_of(uint32_t high, uint32_t cluster) { return (Key(high) << 32) | cluster; }

class TTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tt.set_size(0);
    tt.make_ready();
  }

  // Fills the four entries of cluster 7 with positions 1..4 at the given depths.
  void fill_cluster(const int (&depths)[4]) {
    for (uint32_t i = 0; i < 4; i++)
      tt.store(key_of(i + 1, 7), Value(10), VALUE_TYPE_EXACT, Depth(depths[i]), Move(100 + i), VALUE_NONE,
               VALUE_ZERO);
  }

  // Index within cluster 7 of the entry holding position high, -1 if none.
  int slot_of(uint32_t high) const {
    const TTEntry* e = tt.retrieve(key_of(high, 7));
    return e ? int(e - tt.cluster_of(key_of(0, 7))) : -1;
  }

  TranspositionTable tt;
};

TEST(TTLayout, ClusterCountIsLargestPowerOfTwoThatFits) {
  const struct {
    size_t mb;
    uint64_t clusters;
  } cases[] = {{0, 1024}, {1, 16384}, {3, 32768}, {4, 65536}, {32, 524288}, {48, 524288}, {8192, 134217728}};
  for (auto c : cases)
    EXPECT_EQ(TranspositionTable::cluster_count(c.mb), c.clusters) << c.mb << " MB";
}

TEST(TTLayout, UnsizedTableIsOneEmptyCluster) {
  TranspositionTable tt;
  EXPECT_EQ(tt.cluster_of(key_of(3, 12345)), tt.cluster_of(key_of(4, 99)));
  EXPECT_EQ(tt.retrieve(key_of(3, 12345)), nullptr);
  tt.set_size(0);
  EXPECT_EQ(tt.clusters(), 1024u);
}

TEST_F(TTTest, EntryFieldsRoundTrip) {
  const Key k = key_of(0xDEADBEEF, 12345);
  const Move m = make_castle_move(SQ_E8, SQ_A8);
  for (int i = 0; i < 200; i++)
    tt.new_search();
  tt.store(k, Value(-29995), VALUE_TYPE_LOWER, DEPTH_NONE, m, Value(-1234), Value(77));
  const TTEntry* e = tt.retrieve(k);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, tt.cluster_of(k) + 0);
  EXPECT_EQ(e->key_high(), 0xDEADBEEFu);
  EXPECT_EQ(e->move(), m);
  EXPECT_EQ(e->type(), VALUE_TYPE_LOWER);
  EXPECT_EQ(e->generation(), 200);
  EXPECT_EQ(e->value(), -29995);
  EXPECT_EQ(e->depth(), DEPTH_NONE);
  EXPECT_EQ(e->static_eval(), -1234);
  EXPECT_EQ(e->eval_margin(), 77);
  EXPECT_EQ(tt.retrieve(key_of(0xDEADBEEE, 12345)), nullptr);
  // The cluster index wraps with the table size.
  EXPECT_EQ(tt.cluster_of(key_of(1, 12345 + 1024)), tt.cluster_of(k));
}

// A resized table is emptied by the next make_ready, and only once: the entries of a search stay
// through the "isready" after it.
TEST_F(TTTest, ResizeKeepsEntriesOnlyWhenClusterCountStays) {
  tt.set_size(2);
  tt.make_ready();
  const Key k = key_of(42, 99);
  tt.store(k, Value(5), VALUE_TYPE_EXACT, Depth(8), Move(300), VALUE_NONE, VALUE_ZERO);
  tt.set_size(2);
  tt.make_ready();
  EXPECT_NE(tt.retrieve(k), nullptr);
  tt.set_size(3);  // same 32768 clusters
  tt.make_ready();
  EXPECT_EQ(tt.clusters(), 32768u);
  EXPECT_NE(tt.retrieve(k), nullptr);
  tt.set_size(4);
  tt.make_ready();
  EXPECT_EQ(tt.clusters(), 65536u);
  EXPECT_EQ(tt.retrieve(k), nullptr);
  tt.store(k, Value(5), VALUE_TYPE_EXACT, Depth(8), Move(300), VALUE_NONE, VALUE_ZERO);
  tt.make_ready();
  EXPECT_NE(tt.retrieve(k), nullptr);
  tt.clear();
  EXPECT_EQ(tt.retrieve(k), nullptr);
}

TEST_F(TTTest, StoreWithoutMoveKeepsMoveOnlyForSamePosition) {
  const Key k = key_of(5, 7);
  tt.store(k, Value(1), VALUE_TYPE_LOWER, Depth(4), Move(777), VALUE_NONE, VALUE_ZERO);
  tt.store(k, Value(2), VALUE_TYPE_UPPER, Depth(6), MOVE_NONE, VALUE_NONE, VALUE_ZERO);
  EXPECT_EQ(tt.retrieve(k)->move(), Move(777));
  EXPECT_EQ(tt.retrieve(k)->value(), 2);
  EXPECT_EQ(tt.retrieve(k)->type(), VALUE_TYPE_UPPER);

  fill_cluster({4, 4, 4, 4});
  tt.store(key_of(9, 7), Value(3), VALUE_TYPE_UPPER, Depth(4), MOVE_NONE, VALUE_NONE, VALUE_ZERO);
  ASSERT_NE(tt.retrieve(key_of(9, 7)), nullptr);
  EXPECT_EQ(tt.retrieve(key_of(9, 7))->move(), MOVE_NONE);
}

TEST_F(TTTest, ReplacementPrefersOlderThenShallowerThenEarlier) {
  const struct {
    int depths[4];
    int olderSlot;  // slot written in an earlier search, -1 for none
    int replaced;
  } cases[] = {
      {{6, 6, 6, 6}, -1, 0},  // all current, equal depth: the first
      {{6, 4, 2, 8}, -1, 2},  // all current: the shallowest
      {{6, 2, 4, 2}, -1, 1},  // equal shallowest: the earlier
      {{2, 2, 2, 20}, 3, 3},  // an older entry goes first, whatever its depth
      {{20, 2, 2, 2}, 0, 0},  // the first entry is older: it stays the candidate
  };
  for (const auto& c : cases) {
    tt.clear();
    // Everything is written once; entries other than the older one are then
    // rewritten in place by the next search.
    fill_cluster(c.depths);
    if (c.olderSlot >= 0) {
      tt.new_search();
      for (uint32_t i = 0; i < 4; i++)
        if (int(i) != c.olderSlot)
          tt.store(key_of(i + 1, 7), Value(0), VALUE_TYPE_EXACT, Depth(c.depths[i]), MOVE_NONE, VALUE_NONE,
                   VALUE_ZERO);
    }
    for (uint32_t i = 0; i < 4; i++)
      ASSERT_EQ(slot_of(i + 1), int(i));

    tt.store(key_of(99, 7), Value(0), VALUE_TYPE_EXACT, Depth(30), Move(55), VALUE_NONE, VALUE_ZERO);
    EXPECT_EQ(slot_of(99), c.replaced) << c.depths[0] << c.depths[1] << c.depths[2] << c.depths[3];
    EXPECT_EQ(slot_of(c.replaced + 1), -1);
  }
}

TEST_F(TTTest, RenewMarksEntryCurrentKeepingMoveAndBound) {
  fill_cluster({2, 2, 2, 2});
  tt.new_search();
  for (uint32_t high : {1u, 2u, 4u})
    tt.renew(tt.retrieve(key_of(high, 7)));
  const TTEntry* e = tt.retrieve(key_of(4, 7));
  EXPECT_EQ(e->generation(), tt.current_generation());
  EXPECT_EQ(e->move(), Move(103));
  EXPECT_EQ(e->type(), VALUE_TYPE_EXACT);
  // Only entry 2 is left from the earlier search, so it is the one replaced.
  tt.store(key_of(9, 7), Value(0), VALUE_TYPE_EXACT, Depth(2), MOVE_NONE, VALUE_NONE, VALUE_ZERO);
  EXPECT_EQ(slot_of(9), 2);
}

TEST_F(TTTest, GenerationWrapsAfter256Searches) {
  const uint8_t start = tt.current_generation();
  fill_cluster({2, 2, 2, 2});
  for (int i = 0; i < 255; i++)
    tt.new_search();
  EXPECT_EQ(tt.current_generation(), uint8_t(start + 255));
  tt.new_search();
  EXPECT_EQ(tt.current_generation(), start);
  // Entries of 256 searches ago count as current again: the first one goes.
  tt.store(key_of(9, 7), Value(0), VALUE_TYPE_EXACT, Depth(2), MOVE_NONE, VALUE_NONE, VALUE_ZERO);
  EXPECT_EQ(slot_of(9), 0);
}

TEST_F(TTTest, MateScoresAreStoredRelativeToTheNode) {
  EXPECT_EQ(value_to_table(Value(29990), 5), 29995);
  EXPECT_EQ(value_to_table(Value(-29990), 5), -29995);
  EXPECT_EQ(value_to_table(VALUE_MATE_IN_PLY_MAX, 3), 29903);
  EXPECT_EQ(value_to_table(Value(29899), 3), 29899);
  EXPECT_EQ(value_from_table(VALUE_MATED_IN_PLY_MAX, 3), -29897);
  EXPECT_EQ(value_from_table(Value(-29899), 3), -29899);

  const Key k = key_of(77, 3);
  tt.store(k, value_to_table(Value(29990), 5), VALUE_TYPE_LOWER, Depth(10), MOVE_NONE, VALUE_NONE,
           VALUE_ZERO);
  EXPECT_EQ(tt.retrieve(k)->value(), 29995);
  EXPECT_EQ(value_from_table(tt.retrieve(k)->value(), 5), 29990);
  EXPECT_EQ(value_from_table(tt.retrieve(k)->value(), 3), 29992);
}

// A game goes on with the table it had when the machine cannot give a larger one.
TEST_F(TTTest, SizeTheMachineCannotGiveKeepsTheSizeItHas) {
  ASSERT_TRUE(tt.set_size(2));
  tt.make_ready();
  // 4096 MB does not fit a 32-bit address space; a petabyte fits no machine.
  EXPECT_FALSE(tt.set_size(Is64Bit ? size_t(1) << 30 : 4096));
  EXPECT_EQ(tt.clusters(), 32768u);
  tt.make_ready();
  const Key k = key_of(42, 32767);
  tt.store(k, Value(5), VALUE_TYPE_EXACT, Depth(8), Move(300), VALUE_NONE, VALUE_ZERO);
  EXPECT_NE(tt.retrieve(k), nullptr);
  EXPECT_TRUE(tt.set_size(4));
  EXPECT_EQ(tt.clusters(), 65536u);
}

}  // namespace
