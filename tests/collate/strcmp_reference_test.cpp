// tuIntlStrCmp against a plain model of the comparison that walks both texts
// one step at a time, on random pairs with common starts drawn from the
// characters of the test table (markers, broken entries and zeros
// included), in both text forms and with each tail flag.
#include <random>

#include "collate_support.h"

namespace {

using namespace collate_test;

constexpr uint16_t UNLISTED = 0x0FFF;

struct Model {
    std::vector<uint16_t> weights;
    std::vector<Expansion> expansions;
    std::vector<Contraction> contractions;
    std::vector<uint16_t> norm;
};

struct Cursor {
    const std::vector<uint16_t> *text;
    int64_t at = 0;
    uint16_t queued = 0;
    uint32_t chain = 0;
};

uint16_t Weight(const Model &m, uint16_t u)
{
    return u < m.weights.size() ? m.weights[u] : UNLISTED;
}

uint16_t Weigh(const Model &m, Cursor &c, uint16_t weight, bool pass2, bool &expansionSeen)
{
    if ((weight & 0xC000) == 0xC000) {
        expansionSeen = true;
        size_t index = weight & 0x3FFF;
        if (pass2 || index >= m.expansions.size() || c.chain >= m.expansions.size())
            return UNLISTED;
        ++c.chain;
        const Expansion &e = m.expansions[index];
        if (e.second != 0) {
            c.queued = e.second;
            c.at -= 1;
        }
        return Weight(m, e.first);
    }
    if ((weight & 0xE000) == 0xA000) {
        size_t k = weight & 0x5FFF;
        if (k >= m.contractions.size())
            return UNLISTED;
        uint16_t result = m.contractions[k].weight;
        const std::vector<uint16_t> &t = *c.text;
        if (c.at + 1 >= static_cast<int64_t>(t.size()))
            return result;
        for (++k; k < m.contractions.size() && m.contractions[k].first == t[c.at]; ++k) {
            if (m.contractions[k].second == t[c.at + 1]) {
                c.at += 1;
                return m.contractions[k].weight;
            }
        }
        return result;
    }
    return weight;
}

// Texts as character arrays; zero characters count as zero bytes.
int Pass(const Model &m, const std::vector<uint16_t> &left, const std::vector<uint16_t> &right, uint16_t flags,
         bool pass2, bool &expansionSeen)
{
    Cursor l{&left}, r{&right};
    const auto lend = static_cast<int64_t>(left.size()), rend = static_cast<int64_t>(right.size());
    auto rest = [](const Cursor &c) {
        for (size_t i = c.at; i < c.text->size(); ++i)
            if ((*c.text)[i] != 0)
                return true;
        return false;
    };
    auto take = [&](Cursor &c) {
        if (c.queued != 0) {
            uint16_t q = c.queued;
            c.queued = 0;
            return q;
        }
        c.chain = 0;
        uint16_t u = (*c.text)[c.at];
        return pass2 && u < m.norm.size() ? m.norm[u] : u;
    };
    for (;;) {
        if (l.at >= lend)
            return (flags & INTL_CMP_IGNORE_RIGHT_TAIL) == 0 && rest(r) ? -1 : 0;
        if (r.at >= rend)
            return (flags & INTL_CMP_IGNORE_LEFT_TAIL) == 0 && rest(l) ? 1 : 0;
        uint16_t lc = take(l), rc = take(r);
        uint16_t lw = Weigh(m, l, Weight(m, lc), pass2, expansionSeen);
        uint16_t rw = Weigh(m, r, Weight(m, rc), pass2, expansionSeen);
        if (lw != rw)
            return lw > rw ? 1 : -1;
        if (lw == UNLISTED && lc != rc)
            return lc > rc ? 1 : -1;
        ++l.at;
        ++r.at;
        if ((flags & INTL_CMP_IGNORE_LEFT_TAIL) != 0 && l.queued != 0 && l.at + 1 >= lend)
            return 0;
        if ((flags & INTL_CMP_IGNORE_RIGHT_TAIL) != 0 && r.queued != 0 && r.at + 1 >= rend)
            return 0;
    }
}

int Compare(const Model &m, const std::vector<uint16_t> &left, const std::vector<uint16_t> &right, uint16_t flags)
{
    bool expansionSeen = false;
    int verdict = Pass(m, left, right, flags, false, expansionSeen);
    if (verdict != 0 || !expansionSeen)
        return verdict;
    return Pass(m, left, right, flags, true, expansionSeen);
}

Model MainModel()
{
    SortTable table = MainTable();
    Model m;
    for (size_t i = 0; i + 1 < table.weights.size(); i += 2)
        m.weights.push_back(static_cast<uint16_t>(table.weights[i] | table.weights[i + 1] << 8));
    // The same entries MainTable encodes.
    m.expansions = {{'a', 'e'}, {'a', 'e'}, {'a', 0xE6}, {0x5000, 'x'}, {'b', 0}, {'a', 'R'}, {'c', 'x'}, {'a', 'c'}};
    m.contractions = {{'c', 0, W('c')}, {'c', 'h', W('c') + 2}, {'c', 'k', W('c') + 3},
                      {'l', 0, W('l')}, {'l', 'l', W('l') + 2}};
    m.norm = MainNorm();
    return m;
}

class StrCmpModel : public CollateTest {};

TEST_F(StrCmpModel, AgreesOnRandomPairs)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const Model model = MainModel();
    ASSERT_EQ(tablefile::EncodeExpansions(model.expansions), MainTable().expansions.value());
    ASSERT_EQ(tablefile::EncodeContractions(model.contractions), MainTable().contractions.value());

    const std::string alphabet = std::string("abcdehklxyzBCKXYZRPQF~\xE4\xE5\xE6\xF1\xF2") + std::string(1, '\0');
    std::mt19937 random(4);
    auto word = [&](size_t maxLength) {
        std::string w;
        size_t n = random() % (maxLength + 1);
        for (size_t i = 0; i < n; ++i)
            w.push_back(alphabet[random() % alphabet.size()]);
        return w;
    };
    auto chars = [](const std::string &s) {
        std::vector<uint16_t> v;
        for (char ch : s)
            v.push_back(static_cast<uint8_t>(ch));
        return v;
    };
    const uint16_t flagSets[] = {0, INTL_CMP_IGNORE_LEFT_TAIL, INTL_CMP_IGNORE_RIGHT_TAIL,
                                 INTL_CMP_IGNORE_LEFT_TAIL | INTL_CMP_IGNORE_RIGHT_TAIL};
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        // Long common starts, so that the block-wise paths are taken.
        const std::string start = word(i % 3 == 0 ? 20 : 6);
        const std::string left = start + word(4), right = start + word(4);
        const uint16_t flags = flagSets[i % 4];
        const int expected = Compare(model, chars(left), chars(right), flags);
        for (bool unicode : {false, true}) {
            Bytes l = InForm(left, unicode), r = InForm(right, unicode);
            int16_t result = 7;
            ASSERT_EQ(tuIntlStrCmp(handle_, unicode ? CP_UNICODE : CP_TEST, l.data(), static_cast<uint32_t>(l.size()),
                                   r.data(), static_cast<uint32_t>(r.size()), flags, &result),
                      INTL_OK);
            if (result != expected) {
                ++failures;
                ADD_FAILURE() << "\"" << left << "\" vs \"" << right << "\" flags " << flags << " unicode "
                              << unicode << ": " << result << ", model " << expected;
            }
        }
    }
}

} // namespace
