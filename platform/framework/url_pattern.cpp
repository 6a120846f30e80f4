// no OS calls here
// URL patterns from constructor strings: the constructor string parser, the
// canonicalization of fixed text per component, and the matchers.
//
// Matching: components whose parts are fixed text, segment wildcards and
// full wildcards (every pattern the grants use) run on a small Thompson
// automaton, linear in the input and without recursion, since a page
// controls the URL it is matched against. Components with a custom regexp
// group use std::regex over the generated regular expression in its
// breadth-first mode (libstdc++'s __polynomial): the input is read once,
// one position at a time, so neither time nor stack grows with how far the
// default backtracking would recurse into a long path. That mode has no
// back-references; a pattern with one is refused.
#include "platform/framework/url_pattern.h"

#include <map>
#include <optional>
#include <regex>
#include <vector>

#include "platform/framework/url_internal.h"
#include "platform/framework/url_pattern_internal.h"

namespace fw {

using pattern::Modifier;
using pattern::Part;
using pattern::PartType;
using pattern::Token;
using pattern::TokenType;

class ComponentMatcher {
 public:
  virtual ~ComponentMatcher() = default;
  virtual bool matches(std::string_view input) const = 0;
};

namespace {

// ---- Thompson automaton over the part list --------------------------------

class AutomatonMatcher final : public ComponentMatcher {
 public:
  AutomatonMatcher(const std::vector<Part>& parts, const pattern::Options& options);
  bool matches(std::string_view input) const override;

 private:
  enum class Op { Char, NotChar, Any, Split, Jump, Match };
  struct Inst {
    Op op;
    char c = 0;
    int x = 0, y = 0;
  };
  int emit(Op op, char c = 0, int x = 0, int y = 0) {
    prog_.push_back({op, c, x, y});
    return static_cast<int>(prog_.size()) - 1;
  }
  void literal(std::string_view s) {
    for (char c : s) emit(Op::Char, c);
  }
  void value(const Part& part);
  void element(const Part& part) {
    literal(part.prefix);
    value(part);
    literal(part.suffix);
  }
  void part(const Part& part);
  void add_thread(std::vector<int>& list, std::vector<int>& mark, int generation, int pc,
                  std::vector<int>& stack) const;
  // Fixed text, optionally followed by one plain full wildcard: compared
  // directly, without the automaton.
  bool simple_form(const std::vector<Part>& parts);

  std::vector<Inst> prog_;
  bool simple_ = false, simple_wildcard_ = false;
  std::string simple_text_;
  char delimiter_ = 0;
  bool has_delimiter_ = false;
};

AutomatonMatcher::AutomatonMatcher(const std::vector<Part>& parts, const pattern::Options& options) {
  has_delimiter_ = !options.delimiter.empty();
  if (has_delimiter_) delimiter_ = options.delimiter[0];
  simple_ = simple_form(parts);
  for (const Part& p : parts) part(p);
  emit(Op::Match);
}

bool AutomatonMatcher::simple_form(const std::vector<Part>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    if (p.modifier != Modifier::None) return false;
    if (p.type == PartType::FixedText) {
      simple_text_ += p.value;
    } else if (p.type == PartType::FullWildcard && i + 1 == parts.size() && p.suffix.empty()) {
      simple_text_ += p.prefix;
      simple_wildcard_ = true;
    } else {
      return false;
    }
  }
  return true;
}

// One occurrence of the part's group (or of its fixed text).
void AutomatonMatcher::value(const Part& p) {
  if (p.type == PartType::FixedText) {
    literal(p.value);
  } else if (p.type == PartType::SegmentWildcard) {  // one or more non-delimiters
    const int start = emit(has_delimiter_ ? Op::NotChar : Op::Any, delimiter_);
    const int split = emit(Op::Split);
    prog_[split].x = start;
    prog_[split].y = split + 1;
  } else {  // full wildcard: zero or more of anything
    const int split = emit(Op::Split);
    emit(Op::Any);
    emit(Op::Jump, 0, split);
    prog_[split].x = split + 1;
    prog_[split].y = static_cast<int>(prog_.size());
  }
}

void AutomatonMatcher::part(const Part& p) {
  const bool bare = p.prefix.empty() && p.suffix.empty();
  switch (p.modifier) {
    case Modifier::None:
      element(p);
      return;
    case Modifier::Optional: {
      const int split = emit(Op::Split);
      element(p);
      prog_[split].x = split + 1;
      prog_[split].y = static_cast<int>(prog_.size());
      return;
    }
    case Modifier::ZeroOrMore:
    case Modifier::OneOrMore:
      break;
  }
  const int skip = p.modifier == Modifier::ZeroOrMore ? emit(Op::Split) : -1;
  if (bare) {  // V+ (the zero case is the skip)
    const int start = static_cast<int>(prog_.size());
    value(p);
    const int again = emit(Op::Split);
    prog_[again].x = start;
    prog_[again].y = again + 1;
  } else {  // prefix V (suffix prefix V)* suffix
    literal(p.prefix);
    value(p);
    const int loop = emit(Op::Split);
    literal(p.suffix);
    literal(p.prefix);
    value(p);
    emit(Op::Jump, 0, loop);
    prog_[loop].x = loop + 1;
    prog_[loop].y = static_cast<int>(prog_.size());
    literal(p.suffix);
  }
  if (skip >= 0) {
    prog_[skip].x = skip + 1;
    prog_[skip].y = static_cast<int>(prog_.size());
  }
}

void AutomatonMatcher::add_thread(std::vector<int>& list, std::vector<int>& mark, int generation, int pc,
                                  std::vector<int>& stack) const {
  stack.assign(1, pc);
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    if (mark[at] == generation) continue;
    mark[at] = generation;
    const Inst& inst = prog_[at];
    if (inst.op == Op::Jump) {
      stack.push_back(inst.x);
    } else if (inst.op == Op::Split) {
      stack.push_back(inst.y);
      stack.push_back(inst.x);
    } else {
      list.push_back(at);
    }
  }
}

bool AutomatonMatcher::matches(std::string_view input) const {
  if (simple_) {
    if (input.substr(0, simple_text_.size()) != simple_text_) return false;
    return simple_wildcard_ || input.size() == simple_text_.size();
  }
  std::vector<int> current, next, stack, mark(prog_.size(), -1);
  int generation = 0;
  add_thread(current, mark, generation, 0, stack);
  for (char c : input) {
    next.clear();
    ++generation;
    for (int pc : current) {
      const Inst& inst = prog_[pc];
      const bool step = (inst.op == Op::Char && inst.c == c) || (inst.op == Op::NotChar && inst.c != c) ||
                        inst.op == Op::Any;
      if (step) add_thread(next, mark, generation, pc + 1, stack);
    }
    current.swap(next);
    if (current.empty()) return false;
  }
  for (int pc : current)
    if (prog_[pc].op == Op::Match) return true;
  return false;
}

class RegexMatcher final : public ComponentMatcher {
 public:
  explicit RegexMatcher(std::regex re) : re_(std::move(re)) {}
  bool matches(std::string_view input) const override {
    return std::regex_match(input.begin(), input.end(), re_);
  }

 private:
  std::regex re_;
};

// ---- Canonicalization of fixed text ---------------------------------------

using url_internal::EncodeSet;

base::Result<std::string> canonicalize_protocol(std::string_view v) {
  if (v.empty()) return std::string();
  auto url = Url::parse(std::string(v) + "://dummy.test");
  if (!url) return base::Error("invalid protocol pattern");
  return url->protocol();
}

base::Result<std::string> canonicalize_encoded(std::string_view v, EncodeSet set) {
  std::string out;
  url_internal::percent_encode(v, set, out);
  return out;
}

// Host text as a special URL's host parser reads it (lower case, IPv4 in
// dotted form); characters that end a host are refused.
base::Result<std::string> canonicalize_hostname(std::string_view v) {
  if (v.empty()) return std::string();
  if (v.find_first_of(":/?#\\@[]^| <>") != std::string_view::npos) return base::Error("invalid hostname pattern");
  auto host = url_internal::parse_host(v, true);
  if (!host) return base::Error("invalid hostname pattern");
  return std::move(*host);
}

base::Result<std::string> canonicalize_ipv6_hostname(std::string_view v) {
  std::string out;
  for (char c : v) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return base::Error("invalid IPv6 hostname pattern");
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

base::Result<std::string> canonicalize_port(std::string_view v) {
  auto port = url_internal::parse_port(v, "");
  if (!port) return base::Error("invalid port pattern");
  return std::move(*port);
}

// A piece of a path: encoded and with dot segments resolved, without the
// leading slash the URL parser would add.
base::Result<std::string> canonicalize_pathname(std::string_view v) {
  if (v.empty()) return std::string();
  const bool leading_slash = v[0] == '/';
  const std::string modified = leading_slash ? std::string(v.substr(1)) : "-" + std::string(v);
  std::vector<std::string> path;
  url_internal::parse_path(modified, false, false, path);
  std::string result = url_internal::serialize_path(path);
  if (leading_slash) return result;
  // Dot segments that climb above the piece ("*../..") take the "/-" we
  // added with them: the piece has no path of its own.
  if (!result.starts_with("/-")) return base::Error("invalid pathname pattern");
  return result.substr(2);
}

// ---- The constructor string parser ----------------------------------------

enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

using Init = std::map<UrlPattern::Component, std::string>;

class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::string_view input) : input_(pattern::decode_utf8(input)) {}
  base::Result<Init> run();

 private:
  const Token& safe_token(size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }
  bool non_special_char(size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    return t.value == value &&
           (t.type == TokenType::Char || t.type == TokenType::EscapedChar || t.type == TokenType::InvalidChar);
  }
  bool is(std::string_view value) const { return non_special_char(index_, value); }
  bool is_search_prefix() const;
  std::string component_string() const {
    const size_t start = safe_token(component_start_).index;
    const size_t end = tokens_[index_].index;
    return pattern::encode_utf8(std::u32string_view(input_).substr(start, end - start));
  }
  void set(UrlPattern::Component c, std::string v) { result_[c] = std::move(v); }
  bool has(UrlPattern::Component c) const { return result_.count(c) != 0; }
  void change_state(State next, size_t skip);
  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State s) {
    rewind();
    state_ = s;
  }
  base::Status compute_special_scheme_flag();
  base::Status step();

  std::u32string input_;
  std::vector<Token> tokens_;
  Init result_;
  size_t component_start_ = 0, index_ = 0, increment_ = 1;
  int group_depth_ = 0, ipv6_depth_ = 0;
  bool special_ = false;
  State state_ = State::Init;
};

std::optional<UrlPattern::Component> component_of(State s) {
  switch (s) {
    case State::Protocol: return UrlPattern::Protocol;
    case State::Username: return UrlPattern::Username;
    case State::Password: return UrlPattern::Password;
    case State::Hostname: return UrlPattern::Hostname;
    case State::Port: return UrlPattern::Port;
    case State::Pathname: return UrlPattern::Pathname;
    case State::Search: return UrlPattern::Search;
    case State::Hash: return UrlPattern::Hash;
    default: return std::nullopt;
  }
}

bool ConstructorStringParser::is_search_prefix() const {
  if (is("?")) return true;
  if (tokens_[index_].value != "?") return false;
  if (index_ == 0) return true;
  const TokenType prev = safe_token(index_ - 1).type;
  return !(prev == TokenType::Name || prev == TokenType::Regexp || prev == TokenType::Close ||
           prev == TokenType::Asterisk);
}

void ConstructorStringParser::change_state(State next, size_t skip) {
  using C = UrlPattern::Component;
  if (auto c = component_of(state_)) set(*c, component_string());
  const auto in = [](State s, std::initializer_list<State> set) {
    for (State x : set)
      if (x == s) return true;
    return false;
  };
  if (state_ != State::Init && next != State::Done) {
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
        in(next, {State::Port, State::Pathname, State::Search, State::Hash}) && !has(C::Hostname))
      set(C::Hostname, "");
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                    State::Port}) &&
        in(next, {State::Search, State::Hash}) && !has(C::Pathname))
      set(C::Pathname, special_ ? "/" : "");
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                    State::Port, State::Pathname}) &&
        next == State::Hash && !has(C::Search))
      set(C::Search, "");
  }
  state_ = next;
  index_ += skip;
  component_start_ = index_;
  increment_ = 0;
}

base::Result<bool> protocol_matches_special_scheme(const ComponentMatcher& protocol) {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
    if (protocol.matches(scheme)) return true;
  return false;
}

// The longest generated regular expression handed to std::regex, in bytes.
constexpr size_t kMaxRegexpLength = 1024;

// std::regex reads the number of a back-reference ("\12") or of a count
// ("{3,5}") into a long without checking for overflow. Nine digits always
// fit; a longer number is refused before the compiler sees it.
bool numbers_fit_regex_compiler(std::string_view regexp) {
  constexpr size_t kMaxDigits = 9;
  const auto digits_at = [&](size_t i) {
    size_t n = 0;
    while (i + n < regexp.size() && regexp[i + n] >= '0' && regexp[i + n] <= '9') ++n;
    return n;
  };
  for (size_t i = 0; i < regexp.size(); ++i) {
    if (regexp[i] == '\\') {
      if (digits_at(i + 1) > kMaxDigits) return false;
      ++i;  // the escaped character
    } else if (regexp[i] == '{' || regexp[i] == ',') {
      if (digits_at(i + 1) > kMaxDigits) return false;
    }
  }
  return true;
}

base::Result<std::shared_ptr<const ComponentMatcher>> compile_matcher(std::string_view input,
                                                                      const pattern::EncodingCallback& encode,
                                                                      const pattern::Options& options,
                                                                      std::string* pattern_string);

base::Status ConstructorStringParser::compute_special_scheme_flag() {
  auto matcher = compile_matcher(component_string(), canonicalize_protocol, {}, nullptr);
  if (!matcher) return matcher.error();
  special_ = *protocol_matches_special_scheme(**matcher);
  return {};
}

// One token in the current state.
base::Status ConstructorStringParser::step() {
  switch (state_) {
    case State::Init:
      if (is(":")) rewind_and_set(State::Protocol);
      break;
    case State::Protocol:
      if (is(":")) {
        if (auto s = compute_special_scheme_flag(); !s) return s;
        State next = State::Pathname;
        size_t skip = 1;
        if (non_special_char(index_ + 1, "/") && non_special_char(index_ + 2, "/")) {
          next = State::Authority;
          skip = 3;
        } else if (special_) {
          next = State::Authority;
        }
        change_state(next, skip);
      }
      break;
    case State::Authority:
      if (is("@")) rewind_and_set(State::Username);
      else if (is("/") || is_search_prefix() || is("#")) rewind_and_set(State::Hostname);
      break;
    case State::Username:
      if (is(":")) change_state(State::Password, 1);
      else if (is("@")) change_state(State::Hostname, 1);
      break;
    case State::Password:
      if (is("@")) change_state(State::Hostname, 1);
      break;
    case State::Hostname:
      if (is("[")) ++ipv6_depth_;
      else if (is("]")) --ipv6_depth_;
      else if (is(":") && ipv6_depth_ == 0) change_state(State::Port, 1);
      else if (is("/")) change_state(State::Pathname, 0);
      else if (is_search_prefix()) change_state(State::Search, 1);
      else if (is("#")) change_state(State::Hash, 1);
      break;
    case State::Port:
      if (is("/")) change_state(State::Pathname, 0);
      else if (is_search_prefix()) change_state(State::Search, 1);
      else if (is("#")) change_state(State::Hash, 1);
      break;
    case State::Pathname:
      if (is_search_prefix()) change_state(State::Search, 1);
      else if (is("#")) change_state(State::Hash, 1);
      break;
    case State::Search:
      if (is("#")) change_state(State::Hash, 1);
      break;
    case State::Hash:
    case State::Done:
      break;
  }
  return {};
}

base::Result<Init> ConstructorStringParser::run() {
  auto tokens = pattern::tokenize(input_, pattern::Policy::Lenient);
  if (!tokens) return tokens.error();
  tokens_ = std::move(*tokens);
  while (index_ < tokens_.size()) {
    increment_ = 1;
    if (tokens_[index_].type == TokenType::End) {
      if (state_ == State::Init) {
        rewind();
        if (is("#")) change_state(State::Hash, 1);
        else if (is_search_prefix()) change_state(State::Search, 1);
        else change_state(State::Pathname, 0);
        index_ += increment_;
        continue;
      }
      if (state_ == State::Authority) {
        rewind_and_set(State::Hostname);
        index_ += increment_;
        continue;
      }
      change_state(State::Done, 0);
      break;
    }
    if (tokens_[index_].type == TokenType::Open) {
      ++group_depth_;
      index_ += increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (tokens_[index_].type == TokenType::Close) {
        --group_depth_;
      } else {
        index_ += increment_;
        continue;
      }
    }
    if (auto s = step(); !s) return s.error();
    index_ += increment_;
  }
  if (has(UrlPattern::Hostname) && !has(UrlPattern::Port)) set(UrlPattern::Port, "");
  return std::move(result_);
}

base::Result<std::shared_ptr<const ComponentMatcher>> compile_matcher(std::string_view input,
                                                                      const pattern::EncodingCallback& encode,
                                                                      const pattern::Options& options,
                                                                      std::string* pattern_string) {
  auto parts = pattern::parse_pattern_string(input, options, encode);
  if (!parts) return parts.error();
  if (pattern_string) *pattern_string = pattern::generate_pattern_string(*parts, options);
  bool custom_regexp = false;
  for (const Part& p : *parts) custom_regexp = custom_regexp || p.type == PartType::Regexp;
  if (!custom_regexp) return std::shared_ptr<const ComponentMatcher>(std::make_shared<AutomatonMatcher>(*parts, options));
  std::string regexp = pattern::generate_regexp(*parts, options);
  // std::regex's compiler recurses once per term of the expression: a long
  // component would exhaust the stack. Components that need it are short.
  if (regexp.size() > kMaxRegexpLength) return base::Error("pattern component with a regexp group too long");
  if (!numbers_fit_regex_compiler(regexp)) return base::Error("invalid regular expression in pattern");
  try {
    std::regex re(regexp, std::regex::ECMAScript | std::regex_constants::__polynomial);
    return std::shared_ptr<const ComponentMatcher>(std::make_shared<RegexMatcher>(std::move(re)));
  } catch (const std::regex_error&) {
    return base::Error("invalid regular expression in pattern");
  }
}

bool hostname_is_ipv6(std::string_view h) {
  if (h.size() < 2) return false;
  return h[0] == '[' || ((h[0] == '{' || h[0] == '\\') && h[1] == '[');
}

}  // namespace

class UrlPatternCompiler {
 public:
  static base::Result<UrlPattern> compile(std::string_view constructor_string);
};

base::Result<UrlPattern> UrlPatternCompiler::compile(std::string_view constructor_string) {
  auto parsed = ConstructorStringParser(constructor_string).run();
  if (!parsed) return parsed.error();
  Init init = std::move(*parsed);
  if (!init.count(UrlPattern::Protocol)) return base::Error("a relative pattern needs a base URL");
  // As a pattern (not a URL) only the marks around protocol, search and hash
  // are dropped.
  std::string& protocol = init[UrlPattern::Protocol];
  if (!protocol.empty() && protocol.back() == ':') protocol.pop_back();
  for (auto [c, mark] : {std::pair{UrlPattern::Search, '?'}, std::pair{UrlPattern::Hash, '#'}})
    if (init.count(c) && !init[c].empty() && init[c][0] == mark) init[c].erase(0, 1);
  for (int c = 0; c < UrlPattern::ComponentCount; ++c)
    if (!init.count(static_cast<UrlPattern::Component>(c))) init[static_cast<UrlPattern::Component>(c)] = "*";
  if (url_internal::is_special_scheme(protocol) && init[UrlPattern::Port] == url_internal::default_port(protocol))
    init[UrlPattern::Port] = "";

  const pattern::Options defaults{}, hostname{".", ""}, pathname{"/", "/"};
  UrlPattern out;
  const auto build = [&](UrlPattern::Component c, const pattern::EncodingCallback& encode,
                         const pattern::Options& options) -> base::Status {
    auto m = compile_matcher(init[c], encode, options, &out.components_[c].pattern);
    if (!m) return m.error();
    out.components_[c].matcher = std::move(*m);
    return {};
  };
  const auto encoded = [](EncodeSet set) {
    return [set](std::string_view v) { return canonicalize_encoded(v, set); };
  };
  base::Status s = build(UrlPattern::Protocol, canonicalize_protocol, defaults);
  if (s) s = build(UrlPattern::Username, encoded(EncodeSet::Userinfo), defaults);
  if (s) s = build(UrlPattern::Password, encoded(EncodeSet::Userinfo), defaults);
  if (s) s = build(UrlPattern::Hostname,
                   hostname_is_ipv6(init[UrlPattern::Hostname]) ? canonicalize_ipv6_hostname : canonicalize_hostname,
                   hostname);
  if (s) s = build(UrlPattern::Port, canonicalize_port, defaults);
  if (s) {
    const bool special = *protocol_matches_special_scheme(*out.components_[UrlPattern::Protocol].matcher);
    s = special ? build(UrlPattern::Pathname, canonicalize_pathname, pathname)
                : build(UrlPattern::Pathname, encoded(EncodeSet::C0Control), defaults);
  }
  if (s) s = build(UrlPattern::Search, encoded(EncodeSet::Query), defaults);
  if (s) s = build(UrlPattern::Hash, encoded(EncodeSet::Fragment), defaults);
  if (!s) return s.error();
  return out;
}

// Patterns come from configuration but are fuzzed as outside text: a fault
// in a step is a refusal, never an exception out of here.
base::Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string) {
  try {
    return UrlPatternCompiler::compile(constructor_string);
  } catch (const std::exception&) {
    return base::Error("malformed pattern");
  }
}

bool UrlPattern::matches(const Url& url) const {
  // Origin parts first: a foreign page fails before its long path is read.
  const std::pair<Component, const std::string*> order[] = {
      {Protocol, &url.protocol()}, {Hostname, &url.hostname()}, {Port, &url.port()},
      {Username, &url.username()}, {Password, &url.password()}, {Pathname, &url.pathname()},
      {Search, &url.search()},     {Hash, &url.hash()}};
  for (const auto& [component, value] : order)
    if (!components_[component].matcher->matches(*value)) return false;
  return true;
}

}  // namespace fw
