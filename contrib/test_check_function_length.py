#!/usr/bin/env python3
"""The function finder of check_function_length.py on the forms of the tree that a plain brace count gets wrong."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_function_length as check  # noqa: E402

SOURCE = r'''
#define BODY(x) { return x; }
namespace outer {
const char* TEXT = "{ not a brace";
const std::vector<int> TABLE = {1, 2, {3}};
const CommandRow ROWS[] = {
    {"name", [](int n) {
         return n + 1;
     }},
};
class CFoo : public CBase
{
public:
    CFoo(int a) : nA(a), vB{1, 2}, nC(3)
    {
        Step();
    }
    bool Locked() const EXCLUSIVE_LOCKS_REQUIRED(cs_foo) { return true; }
    CFoo& operator=(const CFoo& other)
    {
        // } a brace in a comment
        return *this;
    }
    struct CInner {
        int Get() const noexcept
        {
            if (x) {
                return 1;
            }
            return 2;
        }
    };
};
} // namespace outer
bool CFoo::Check() NO_THREAD_SAFETY_ANALYSIS
{
    char c = '}';
    return c == '{';
}
const std::vector<Row>& Rows()
{
    static const std::vector<Row> vRows = {
        {"a", 1},
        {"b", 2},
    };
    return vRows;
}
void Guarded()
try {
    Run();
} catch (...) {
    throw;
}
'''


class FunctionFinderTest(unittest.TestCase):
    def test_every_body_is_found_with_its_length(self):
        found = {name: length for name, _line, length in check.functions(check.strip_code(SOURCE))}
        self.assertEqual(found, {
            "lambda in namespace scope": 1,
            "CFoo::CFoo": 1,
            "CFoo::Locked": 0,
            "CFoo::operator_": 2,
            "CFoo::CInner::Get": 4,
            "CFoo::Check": 2,
            "Rows": 3,
            "Guarded": 1,
            "Guarded (catch)": 1,
        })

    def test_a_long_body_fails_unless_allowed_and_an_allowance_must_be_used(self):
        with tempfile.TemporaryDirectory() as src_dir:
            os.makedirs(os.path.join(src_dir, "net"))
            os.makedirs(os.path.join(src_dir, "test"))
            long_body = "void Long()\n{\n" + "    Step();\n" * (check.LIMIT + 1) + "}\n"
            just_fits = "void Short()\n{\n" + "    Step();\n" * check.LIMIT + "}\n"
            with open(os.path.join(src_dir, "net", "a.cpp"), "w") as f:
                f.write(long_body + just_fits)
            # Tests are not production code.
            with open(os.path.join(src_dir, "test", "a_tests.cpp"), "w") as f:
                f.write(long_body.replace("Long", "LongTest"))

            problems, count, nLong = check.check_tree(src_dir, {})
            self.assertEqual((count, nLong), (2, 1))
            self.assertEqual(problems, ["net/a.cpp:2: Long runs 101 lines, over 100"])

            self.assertEqual(check.check_tree(src_dir, {("net/a.cpp", "Long"): "one step sequence"})[0], [])

            problems = check.check_tree(src_dir, {("net/a.cpp", "Long"): "sequence", ("net/a.cpp", "Short"): "old"})[0]
            self.assertEqual(len(problems), 1)
            self.assertIn("Short stands in ALLOWED (old) but no longer runs over 100 lines", problems[0])


if __name__ == "__main__":
    unittest.main()
