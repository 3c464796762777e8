// Constructs the function-size check must see through. The expected
// listing is sample.expected (NAME and the lines its body spans).
#include <string>
#define BRACE {
#define LONG_MACRO(x) \
  do {            \
  } while (0)

namespace outer {
namespace {

// A brace in a comment: {
/* and in a block comment: { { */
int Plain(int a) {
  const char* s = "}{ \" {";
  const char c = '{';
  const char d = '\'';
  const long big = 1'000'000;
  return a + s[0] + c + d + static_cast<int>(big);
}

const char* Raw() {
  return R"x(a raw string with } and { and )" inside)x";
}

constexpr int kTable[] = {1, 2, 3};
struct Entry {
  int a;
  int b;
};
constexpr Entry kEntries[] = {{1, 2}, {3, 4}};
enum class Colour : int { Red, Green };

}  // namespace

struct Holder {
  int value = 0;
  int Get() const { return value; }
  void Set(int v) {
    auto apply = [&](int w) {
      value = w;
    };
    apply(v);
  }

 public:
  bool operator==(const Holder& other) const {
    return value == other.value;
  }
};

template <class T>
T Twice(T v) {
  struct Local {
    int Inner() { return 1; }
  };
  return v + v;
}

}  // namespace outer

extern "C" {
int Exported(void) {
  return 0;
}
}
