#include "study/program/delivery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <system_error>

#include "study/html/html_report.h"
#include "study/html/report_studies.h"
#include "study/outputs/interruption.h"
#include "study/outputs/output_files.h"
#include "study/outputs/progress_display.h"

namespace study {

namespace {

// The study's outputs in the order they are written: the results, the per-run rows, the page.
enum OutputIndex : size_t { kResults, kRuns, kReport };

// Every study's results are written as it ends; only the HTML report keeps a summary of each.
// The files are unnamed until they are put in place, so that a job whose rank dies, which ends
// rank 0 too, leaves none behind.
class WritingDelivery final : public Delivery {
 public:
  WritingDelivery(const Request& request, int outputFd, FaultHook faults)
      : request_(request),
        faults_(faults),
        outputs_({request.output.empty() ? OutputName{"", "-"} : OutputName{"--output", request.output},
                  {"--runs", request.runs},
                  {"--report", request.report}},
                 outputFd, faults),
        results_(request),
        report_(settingsOf(request).size(), request.limit, request.detail) {
    // Results that may reach the bar's terminal (on it, or through a pipe's reader) are written
    // with the bar erased; a regular file's never do.
    struct stat target {};
    besideBar_ = ::fstat(outputFd, &target) == 0 && !S_ISREG(target.st_mode);
    ownTerminal_ = ::isatty(outputFd) == 1;
    pipeFd_ = S_ISFIFO(target.st_mode) ? outputFd : -1;
  }

  bool open(std::string& error) override {
    return outputs_.open(error) && (!outputs_.asked(kRuns) || outputs_.write(kRuns, runsHeader(), error)) &&
           results(results_.opening(), error);
  }

  bool sameFile() const override { return outputs_.sameFile(); }

  void showProgress(const StudyProgress& progress, uint64_t totalRuns) override {
    if (!wantsProgress()) return;
    try {
      display_.emplace(progress, totalRuns, 2);
    } catch (const std::system_error&) {
      // No thread for the progress bar: the study plays without one.
    }
  }

  bool study(const StudyResult& result, const std::vector<RunFigures>& runs, std::string& error) override {
    const Setting setting = result.setting;
    if (outputs_.asked(kRuns) && !outputs_.write(kRuns, runsRows(setting.odds, setting.factor, request_.seeds, runs), error))
      return false;
    if (!results(results_.study(result), error)) return false;
    if (outputs_.asked(kReport)) report_.add(result);
    return true;
  }

  bool finish(const Speed& speed, std::string& error) override {
    if (faultAt(faults_, FaultPoint::ReportMemory)) throw std::bad_alloc();
    if (!outputs_.write(kResults, results_.closing(speed), error)) return false;
    if (outputs_.asked(kReport)) {
      ReportData data = report_.data(fairnessMapOf(results_.tests()));
      data.pairs = results_.pairsAnswers();
      if (!outputs_.write(kReport, htmlReport(data, request_.limit), error)) return false;
    }
    // Standard output, devices and FIFOs have had everything; the files go into place together,
    // unless a signal has asked to stop.
    return !stopRequested().load() && outputs_.commit(error);
  }

  void endProgress() override {
    if (display_) display_->finish();
  }

  void discard() override {
    endProgress();
    outputs_.discard();
  }

 private:
  bool wantsProgress() const {
    return request_.progress == ProgressMode::Always || (request_.progress == ProgressMode::Auto && ::isatty(2) == 1);
  }

  bool results(const std::string& text, std::string& error) {
    auto write = [&] { return outputs_.write(kResults, text, error); };
    return display_ && besideBar_ && !text.empty() ? display_->besideBar(text.back() == '\n', ownTerminal_, pipeFd_, write)
                                                   : write();
  }

  const Request& request_;
  FaultHook faults_;
  OutputFiles outputs_;
  ResultStream results_;
  ReportStudies report_;
  std::optional<ProgressDisplay> display_;
  bool besideBar_ = false, ownTerminal_ = false;
  int pipeFd_ = -1;
};

class SilentDelivery final : public Delivery {
 public:
  bool open(std::string&) override { return true; }
  bool sameFile() const override { return false; }
  void showProgress(const StudyProgress&, uint64_t) override {}
  bool study(const StudyResult&, const std::vector<RunFigures>&, std::string&) override { return true; }
  bool finish(const Speed&, std::string&) override { return true; }
  void endProgress() override {}
  void discard() override {}
};

}  // namespace

std::unique_ptr<Delivery> writingDelivery(const Request& request, int outputFd, FaultHook faults) {
  return std::make_unique<WritingDelivery>(request, outputFd, faults);
}

std::unique_ptr<Delivery> silentDelivery() { return std::make_unique<SilentDelivery>(); }

}  // namespace study
