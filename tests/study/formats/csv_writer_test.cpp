// The CSV and the JSON of the same study: every figure of a study's JSON that a row can hold is a
// column of the study's row under the same name (nested names joined by dots, a list's items by
// their index), with the same value to the last bit; the --pairs comparisons are columns of the
// rows they compare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "study_process.h"
#include "test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using Row = std::map<std::string, std::string>;

// RFC 4180 records: fields split at commas outside quotes, "" a quote inside them.
std::vector<std::vector<std::string>> records(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> record{""};
  bool inQuotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inQuotes && c == '"' && i + 1 < text.size() && text[i + 1] == '"') record.back() += text[++i];
    else if (c == '"') inQuotes = !inQuotes;
    else if (!inQuotes && c == ',') record.emplace_back();
    else if (!inQuotes && c == '\n') out.push_back(std::exchange(record, {""}));
    else record.back() += c;
  }
  return out;
}

// The JSON's scalars by their dotted names; the tables per length (lengths, survival) are the
// JSON's alone.
void flatten(const Json& value, const std::string& name, std::map<std::string, Json>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      if (key != "lengths" && key != "survival") flatten(item, name.empty() ? key : name + "." + key, out);
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) flatten(value[i], name + "." + std::to_string(i), out);
  } else {
    out[name] = value;
  }
}

// A CSV field against the JSON's value: empty for null, numbers equal as doubles.
void expectSame(const std::string& name, const Json& json, const std::string& field) {
  SCOPED_TRACE(name + " = '" + field + "'");
  if (json.is_null()) EXPECT_EQ(field, "");
  else if (json.is_string()) EXPECT_EQ(field, json.get<std::string>());
  else if (json.is_boolean()) EXPECT_EQ(field, json.get<bool>() ? "true" : "false");
  else if (json.is_number_integer()) EXPECT_EQ(field, json.dump());
  else EXPECT_EQ(std::strtod(field.c_str(), nullptr), json.get<double>());
}

// Every name of the JSON's objects in the row, with its value; the row's other fields empty.
void expectRowHolds(const Row& row, const std::map<std::string, Json>& flat) {
  for (const auto& [name, value] : flat) {
    auto field = row.find(name);
    if (field != row.end()) {
      expectSame(name, value, field->second);
      continue;
    }
    // An object that is null (a test not made): its columns are there, and empty.
    size_t columns = 0;
    for (auto c = row.lower_bound(name + "."); c != row.end() && c->first.rfind(name + ".", 0) == 0; ++c, ++columns)
      EXPECT_EQ(c->second, "") << c->first;
    EXPECT_TRUE(value.is_null() && columns > 0) << name << " is not a column";
  }
  for (const auto& [name, field] : row) EXPECT_TRUE(flat.count(name) || field.empty()) << name << " is not in the JSON";
}

TEST(CsvWriter, HoldsEveryFigureOfTheJsonUnderItsName) {
  TempDir dir;
  // A setting whose chains never finish (no expectation, with a reason that holds a comma), two
  // compared with the first, and the nights' balance.
  const std::vector<std::string> study{"--pairs", "352:7,391:10,391:0", "--seeds", "0-99", "--spins",   "3000",
                                       "--balls", "1500:2000",          "--rotation", "18.5"};
  auto with = [&](const char* format) {
    std::vector<std::string> args = study;
    args.insert(args.end(), {"--format", format});
    ProgramResult result = study_test::runStudy(args, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  Json document = Json::parse(with("json"));
  std::vector<std::vector<std::string>> csv = records(with("csv"));
  const Json& studies = document["studies"];
  ASSERT_EQ(csv.size(), studies.size() + 1);
  std::vector<Row> rows;
  for (size_t i = 1; i < csv.size(); ++i) {
    ASSERT_EQ(csv[i].size(), csv[0].size());
    Row row;
    for (size_t c = 0; c < csv[0].size(); ++c) row[csv[0][c]] = csv[i][c];
    rows.push_back(row);
  }
  // Each comparison on the row of the study compared with the first, which names the setting.
  const Json& comparisons = document["comparisons"];
  ASSERT_EQ(comparisons.size(), rows.size() - 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("study " + std::to_string(i));
    std::map<std::string, Json> flat;
    flatten(studies[i], "", flat);
    if (i > 0) {
      const Json& c = comparisons[i - 1];
      EXPECT_EQ(c["odds"], studies[i]["odds"]);
      EXPECT_EQ(c["factor"], studies[i]["factor"]);
      Json rest = c;
      rest.erase("odds");
      rest.erase("factor");
      flatten(rest, "", flat);
    }
    expectRowHolds(rows[i], flat);
    // Each z from its own columns.
    for (const char* figure : {"spins_per_jackpot", "variation_share", "mean_chain_length"}) {
      const Json& f = studies[i][figure];
      if (f["z"].is_null()) continue;
      double z = (f["distinct_observed"].get<double>() - f["distinct_expected"].get<double>()) /
                 f["standard_error"].get<double>();
      EXPECT_NEAR(std::strtod(rows[i][std::string(figure) + ".z"].c_str(), nullptr), z, 1e-12 * (1 + std::abs(z)));
    }
  }
  EXPECT_EQ(rows[2]["mean_chain_length.expected_none_because"], "the raised mode never wins, so no chain can finish");
}

}  // namespace
