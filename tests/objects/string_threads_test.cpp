// String boxes across threads: text arriving at a cold inlet on one thread
// while another bangs the box, and a downstream box reading an outlet's
// string by name while the box computes into it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "race.h"
#include "string_probe.h"

namespace {

using qor::test::race;
using qor::test::string_probe;

// True when t is n copies of one character (n >= 1).
bool uniform(const std::string &t) { return !t.empty() && t.find_first_not_of(t[0]) == std::string::npos; }

TEST(StringThreads, ColdTextArrivingWhileAnotherThreadBangs) {
    string_probe p("string.concat");
    ASSERT_NE(p.x, nullptr);
    std::vector<symbol *> texts;
    for (int k = 1; k <= 40; ++k) texts.push_back(gensym(std::string(static_cast<size_t>(k * 7), 'a' + k % 26).c_str()));
    p.send(1, texts[0]->name);
    p.send("L");
    p.results();
    constexpr int rounds = 3000;
    race(2, [&](int i) {
        for (int r = 0; r < rounds; ++r) {
            if (i == 0)
                p.send(1, texts[static_cast<size_t>(r) % texts.size()]->name);
            else
                p.send("bang");
        }
    });
    const auto got = p.results();  // only the banging thread sends
    ASSERT_EQ(got.size(), static_cast<size_t>(rounds));
    int torn = 0;
    for (const std::string &e : got) {
        const bool whole = e.size() > 4 && e.compare(0, 3, "0'L") == 0 && e.back() == '\'' &&
                           uniform(e.substr(3, e.size() - 4));
        torn += !whole;
    }
    EXPECT_EQ(torn, 0);
}

TEST(StringThreads, DownstreamReadsAnOutletStringWhileTheBoxComputes) {
    string_probe upstream("string.reverse");
    string_probe downstream("string.concat");
    ASSERT_NE(upstream.x, nullptr);
    ASSERT_NE(downstream.x, nullptr);
    symbol *name = nullptr;
    ASSERT_NE(stringobj_outlet_value(upstream.x, 0, &name), nullptr);
    // The states of the outlet's text: "21" repeated; every length moves its
    // storage now and then.
    std::vector<std::string> inputs;
    for (int k = 1; k <= 64; ++k) {
        std::string t;
        for (int j = 0; j < k * 13; ++j) t += "12";
        inputs.push_back(t);
    }
    std::atomic<bool> done{false};
    race(2, [&](int i) {
        if (i == 0) {
            for (int r = 0; r < 2000; ++r) upstream.put(0, inputs[static_cast<size_t>(r) % inputs.size()]);
            done = true;
            return;
        }
        atom a;
        atom_setsym(&a, name);
        while (!done) downstream.send("string", {a});
    });
    int torn = 0;
    for (const std::string &e : downstream.results()) {
        const std::string t = e.size() >= 3 ? e.substr(2, e.size() - 3) : "";
        bool whole = t.size() % 2 == 0;
        for (size_t j = 0; whole && j < t.size(); j += 2) whole = t[j] == '2' && t[j + 1] == '1';
        torn += !whole;
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(upstream.results().size(), 2000u);
}

}  // namespace
