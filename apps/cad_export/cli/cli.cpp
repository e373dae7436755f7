#include "cli.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "batch_files.h"
#include "batch_inputs.h"
#include "cad_reader.h"
#include "cli_options.h"
#include "file_result.h"
#include "input_file.h"
#include "interrupts.h"
#include "model_prepare.h"
#include "model_write.h"
#include "occ_guard.h"
#include "output_file.h"
#include "preview.h"
#include "progress_bar.h"
#include "report_merge.h"
#include "run_report.h"
#include "sample_assembly.h"
#include "scene_target.h"
#include "share_run.h"
#include "terminal_text.h"
#include "worker_pool.h"

namespace cad {

namespace {

using terminal_text::printable;

// The lines written to it go to the standard error stream, each after the program's name.
class ProgramLines : public std::streambuf {
  public:
    ~ProgramLines() override { sync(); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line_ += traits_type::to_char_type(c);
        if (line_.back() == '\n') sync();
        return c;
    }
    int sync() override {
        if (line_.empty()) return 0;
        const bool ended = line_.back() == '\n';
        if (ended) line_.pop_back();
        std::fprintf(stderr, "cad_export: %s%s", printable(line_).c_str(), ended ? "\n" : "");
        line_.clear();
        return 0;
    }

  private:
    std::string line_;
};

// Sends std::cout to the standard error stream, line by line after the program's name, while it
// lives.
class CoutToStderr {
  public:
    CoutToStderr() : saved_(std::cout.rdbuf(&lines_)) {}
    ~CoutToStderr() {
        std::cout.flush();
        std::cout.rdbuf(saved_);
    }
    CoutToStderr(const CoutToStderr&) = delete;
    CoutToStderr& operator=(const CoutToStderr&) = delete;

  private:
    ProgramLines lines_;
    std::streambuf* saved_;
};

// Where the lines that are no problems go: the standard output, unless the report goes there.
std::FILE* g_lines = stdout;

unsigned file_id(const std::string& name) {
    unsigned hash = 2166136261u;  // FNV-1a: a stable number per input for the scene header
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

void print_stats(std::FILE* to, const std::string& where, const ExportOptions& options,
                 const ExportStats& s) {
    std::fprintf(to, "cad_export: wrote %s: %d parts, %d placements, %d faces, %d materials",
                 printable(where).c_str(), s.parts, s.placements, s.faces, s.materials);
    if (options.surfaces == SurfaceMode::Nurbs)
        std::fprintf(to,
                     ", %d NURBS surfaces with %d trim curves (%d control points pulled into the "
                     "domain), %d faces meshed",
                     s.surfaces, s.trim_curves, s.clamped_trim_poles, s.faces_meshed);
    std::fprintf(to, ", %lld triangles (%lld placed), %d faces left out\n", s.triangles,
                 s.placed_triangles, s.faces_left_out);
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One conversion: its result filled in as it goes, its messages printed at once unless the run
// is a batch (whose lines come from the parent, one per file).
class Conversion {
  public:
    Conversion(const Job& job, const Options& options, const BatchFiles& files, bool batch)
        : job_(job), options_(options), files_(files), batch_(batch) {
        result_.input = job.input.empty() ? "sample assembly" : job.input;
        result_.output = !options.live_model.empty() ? "RayDeck model " + options.live_model
                         : job.output.empty()        ? std::string("-")
                                                     : job.output;
    }

    FileResult run() {
        const Clock::time_point start = Clock::now();
        result_.status = convert(start);
        result_.seconds.total = seconds_since(start);
        return std::move(result_);
    }

  private:
    void say(const std::string& line) {
        bar_.reset();  // its line is cleared before a message
        result_.messages.push_back(line);
        if (!batch_) std::fprintf(stderr, "cad_export: %s\n", printable(line).c_str());
    }
    void say(const std::string& name, const std::string& message) { say(name + ": " + message); }

    int convert(Clock::time_point start);

    const Job& job_;
    const Options& options_;
    const BatchFiles& files_;
    const bool batch_;
    FileResult result_;
    std::unique_ptr<ProgressBar> bar_;
};

int Conversion::convert(Clock::time_point start) {
    const std::string& input = job_.input;
    const bool sample = input.empty();
    const std::string& name = result_.input;
    if (!job_.conflict.empty()) return say(name, job_.conflict), kExitNotWritten;
    SceneTarget target;
    target.live_model = options_.live_model;
    target.output = job_.output.empty() ? "-" : job_.output;
    const bool walked = !job_.walked_from.empty();
    if (walked) target.links = tool::AtALink::Refuse;
    std::string error;
    if (!sample && input != "-" && !input_openable(input, error))
        return say(error), kExitInputRefused;
    if (target.live_model.empty() && target.output != "-") {
        if (const std::string* other = files_.input_at(target.output))
            return say(target.output + " is the input " + *other + ": not written over"),
                   kExitNotWritten;
        // A walked tree's link to a folder would lead the scene out of it.
        const std::string linked =
            walked ? tool::linked_folder_below(job_.walked_from, target.output) : std::string();
        if (!linked.empty())
            return say(linked +
                       " is a symbolic link: the scene of a file found by -r is written "
                       "only into folders of the tree"),
                   kExitNotWritten;
    }
    if (!options_.output_dir.empty()) {
        std::error_code failed;
        std::filesystem::create_directories(std::filesystem::u8path(target.output).parent_path(),
                                            failed);
    }
    // The place for the scene comes first: a folder that cannot take it fails before the work.
    OpenScene scene(target);
    if (!scene.ok()) return say(scene.error()), kExitNotWritten;
    if (!scene.note().empty()) say(scene.note());

    // One bar over the whole run, from the first bytes read; stages may report from several
    // threads.
    if (!batch_)
        bar_ = std::make_unique<ProgressBar>(
            sample         ? "sample"
            : input == "-" ? "stdin"
                           : printable(std::filesystem::u8path(input).filename().u8string()),
            options_.exporting.surfaces == SurfaceMode::Nurbs, options_.quiet);
    std::mutex bar_mutex;
    std::optional<Clock::time_point> meshing_start;
    auto progress = [&](Stage stage, double fraction) {
        const std::lock_guard<std::mutex> one_at_a_time(bar_mutex);
        if (!meshing_start && stage == Stage::Meshing) meshing_start = Clock::now();
        if (bar_) bar_->update(stage, fraction);
    };

    CadModel model;
    ReadReport read;
    if (sample) {
        if (!occ_guarded(error, [&] { model = make_sample_assembly(); }))
            return say("the sample assembly could not be built: " + error), kExitNotWritten;
    } else if (!read_cad_file(input, options_.limits, model, read, error, progress)) {
        return say(error), kExitInputRefused;
    }
    const Clock::time_point read_end = Clock::now();
    result_.seconds.read = std::chrono::duration<double>(read_end - start).count();
    ExportOptions exporting = options_.exporting;
    exporting.progress = progress;

    PreparedModel prepared;
    ExportStats stats;
    if (!prepare_model(model, exporting, prepared, stats, error))
        return say(name, error), kExitInputRefused;
    const Clock::time_point prepared_end = Clock::now();
    const Clock::time_point converted_end = meshing_start.value_or(prepared_end);
    result_.seconds.convert = std::chrono::duration<double>(converted_end - read_end).count();
    result_.seconds.mesh = std::chrono::duration<double>(prepared_end - converted_end).count();
    stats.faces_left_out += read.faces_left_out;
    stats.problems.insert(stats.problems.begin(), read.problems.begin(), read.problems.end());

    if (!scene.start(static_cast<float>(prepared.meter_scale), exporting.camera ? kCameraName : "",
                     file_id(name)))
        return say(name, scene.error()), kExitNotWritten;
    write_model(prepared, exporting);
    const bool written = scene.finish();
    result_.seconds.write = seconds_since(prepared_end);
    bar_.reset();  // the bar's line is cleared before the messages
    if (!written) return say(scene.error()), kExitNotWritten;

    result_.exported = true;
    result_.parts = stats.parts;
    result_.placements = stats.placements;
    result_.faces = stats.faces;
    result_.materials = stats.materials;
    result_.surfaces = stats.surfaces;
    result_.faces_meshed = stats.faces_meshed;
    result_.faces_left_out = stats.faces_left_out;
    result_.triangles = stats.triangles;
    for (const std::string& problem : stats.problems) say(name, problem);
    if (!options_.quiet && !batch_) {
        const std::string where = target.output == "-" && target.live_model.empty()
                                      ? std::string("the standard output")
                                      : result_.output;
        print_stats(target.output == "-" ? stderr : g_lines, where, exporting, stats);
    }
    return stats.faces_left_out > 0 ? kExitFacesLeftOut : kExitComplete;
}

// Out of memory or another failure of the tool itself, for one input.
FileResult convert_guarded(const Job& job, const Options& options, const BatchFiles& files,
                           bool batch) {
    FileResult converted;
    const std::optional<std::string> failure =
        escaped_failure([&] { converted = Conversion(job, options, files, batch).run(); });
    if (!failure) return converted;
    FileResult result;
    result.input = job.input.empty() ? "sample assembly" : job.input;
    result.output = job.output;
    result.status = kExitNotWritten;
    result.messages.push_back(result.input + ": " + *failure);
    if (!batch) std::fprintf(stderr, "cad_export: %s\n", printable(result.messages.back()).c_str());
    return result;
}

bool succeeded(const FileResult& r) {
    return r.status == kExitComplete || r.status == kExitFacesLeftOut;
}

// The line of a finished file in a batch, and its messages after it.
void print_finished(const FileResult& r, std::size_t done, std::size_t total, bool quiet) {
    if (quiet && r.status == kExitComplete) return;
    std::FILE* to = succeeded(r) && r.messages.empty() ? g_lines : stderr;
    std::fprintf(to, "cad_export: [%zu/%zu] %s: ", done, total, printable(r.input).c_str());
    if (succeeded(r))
        std::fprintf(to, "%s %s: %d parts, %d faces, %lld triangles, %d faces left out (%.2f s)\n",
                     status_word(r.status).c_str(), printable(r.output).c_str(), r.parts, r.faces,
                     r.triangles, r.faces_left_out, r.seconds.total);
    else
        std::fprintf(to, "%s (%.2f s)\n", status_word(r.status).c_str(), r.seconds.total);
    for (const std::string& message : r.messages)
        std::fprintf(to, "cad_export:   %s\n", printable(message).c_str());
    std::fflush(to);
}

// The interrupted files are counted, not listed: the report names each.
void print_summary(const std::vector<FileResult>& results, double seconds, bool quiet) {
    std::size_t written = 0, short_of_faces = 0, interrupted = 0;
    long long left_out = 0;
    std::vector<const FileResult*> failures;
    for (const FileResult& r : results) {
        if (succeeded(r))
            ++written;
        else if (r.status > 128)
            ++interrupted;
        else
            failures.push_back(&r);
        short_of_faces += r.faces_left_out > 0;
        left_out += r.faces_left_out;
    }
    const std::string stopped =
        interrupted ? ", " + std::to_string(interrupted) + " interrupted" : std::string();
    if (!quiet || !failures.empty() || left_out > 0 || interrupted > 0)
        std::fprintf(stderr,
                     "cad_export: %zu files: %zu scenes written (%zu with faces left out, %lld "
                     "faces in all), %zu failed%s, in %.1f s\n",
                     results.size(), written, short_of_faces, left_out, failures.size(),
                     stopped.c_str(), seconds);
    for (const FileResult* r : failures)
        std::fprintf(
            stderr, "cad_export: failed: %s: %s\n", printable(r->input).c_str(),
            printable(r->messages.empty() ? status_word(r->status) : r->messages.back()).c_str());
}

// The report appears under its name only once complete, as a scene does; a failed write leaves
// no temporary file and names the system's reason. "-" is the standard output.
bool write_report(const std::string& path, const std::string& text) {
    std::string error, note;
    bool written = true;
    if (path == "-") {
        errno = 0;
        written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                  std::fflush(stdout) == 0;
        if (!written)
            error = std::string("cannot write the standard output: ") +
                    (errno != 0 ? std::strerror(errno) : "the write failed");
    } else {
        tool::OutputFile file;
        written = file.prepare(path, error, note);
        if (written) {
            std::ofstream out(file.library_path(), std::ios::binary | std::ios::trunc);
            errno = 0;
            out << text;
            out.flush();
            if (!out) {
                const int reason = errno;
                error = "cannot write " + path + ": " +
                        (reason != 0 ? std::strerror(reason) : "the write failed");
                written = false;
            }
        }
        written = written && file.commit(error);
    }
    if (!written) std::fprintf(stderr, "cad_export: the report: %s\n", printable(error).c_str());
    return written;
}

const char* signal_name(int signal) {
    return signal == SIGINT    ? "SIGINT"
           : signal == SIGTERM ? "SIGTERM"
           : signal == SIGHUP  ? "SIGHUP"
           : signal == SIGQUIT ? "SIGQUIT"
                               : "a signal";
}

// The record of an input whose worker handed none back.
void without_result(const Job& job, const WorkerEnd& end, int interrupted_by, FileResult& r) {
    r.input = job.input;
    r.output = job.output;
    r.seconds.total = end.seconds;
    const int interrupt = end.exit_status > 128 ? end.exit_status - 128 : 0;  // its own handler's
    const std::string name = job.input + ": ";
    if (!end.started && interrupted_by) {
        r.status = 128 + interrupted_by;
        r.messages.push_back(name + "not started: the run was interrupted (" +
                             signal_name(interrupted_by) + ")");
    } else if (!end.started) {
        r.status = kExitNotWritten;
        r.messages.push_back(name + "no worker could be started");
    } else if (end.stopped || interrupt) {
        const int by = end.stopped && interrupted_by ? interrupted_by : interrupt;
        r.status = 128 + (by ? by : SIGTERM);
        r.messages.push_back(name + "interrupted (" + signal_name(by ? by : SIGTERM) +
                             ") while it was converted");
    } else if (end.signal) {
        r.status = kExitNotWritten;
        r.messages.push_back(name + "the worker was killed by signal " +
                             std::to_string(end.signal));
    } else {
        r.status = kExitNotWritten;
        r.messages.push_back(name + "the worker ended without a result");
    }
}

// Runs the jobs in worker processes; the results in the jobs' order, and the interrupt that
// stopped the run (0: none).
std::vector<FileResult> run_batch(const std::vector<Job>& jobs, Options options,
                                  const BatchFiles& files, unsigned workers, bool quiet,
                                  int& interrupted_by) {
    // Several files at once keep the cores busy; meshing each on all of them would only contend.
    if (workers > 1) options.exporting.parallel = false;
    std::vector<FileResult> results(jobs.size());
    std::size_t finished = 0;
    int stopped_by = 0;
    const PoolEnd pool = run_in_workers(
        jobs.size(), workers,
        [&](std::size_t i) { return to_json_text(convert_guarded(jobs[i], options, files, true)); },
        [&](std::size_t i, const WorkerEnd& end) {
            FileResult& r = results[i];
            if (!from_json_text(end.text, r)) without_result(jobs[i], end, stopped_by, r);
            if (end.started) print_finished(r, ++finished, jobs.size(), quiet);
        },
        [&](int signal) {
            stopped_by = signal;
            std::fprintf(stderr, "cad_export: interrupted (%s); ending the workers\n",
                         signal_name(signal));
        });
    if (!pool.started_any)
        std::fprintf(stderr, "cad_export: cannot start a worker process: %s\n",
                     printable(pool.error).c_str());
    interrupted_by = pool.interrupted_by;
    return results;
}

// The place of the report or the preview, before the work as a scene's: never over an input or a
// scene of the run, and in a folder that takes it. False after saying why.
bool place_checked(const char* what, const std::string& path, const BatchFiles& files) {
    std::string why = files.clash(path);
    if (why.empty()) why = tool::place_error(path);
    if (why.empty()) return true;
    std::fprintf(stderr, "cad_export: %s: %s\n", what, printable(why).c_str());
    return false;
}

// The picture of --preview, drawn from the scene file just written.
bool draw_preview(const std::string& scene, const Options& options) {
    std::ostringstream out, err;
    const int status = inspect::run_preview(scene, options.preview, options.preview_width,
                                            options.preview_height, out, err, "cad_export");
    std::fputs(err.str().c_str(), stderr);
    if (!options.quiet) std::fputs(out.str().c_str(), g_lines);
    return status == 0;
}

// --merge-reports: the shares' reports into one, its summary printed.
int run_merge(const Options& options) {
    tool::FileIdentity out, in;
    if (options.output != "-" && tool::identify(options.output, out))
        for (const std::string& report : options.inputs)
            if (tool::identify(report, in) && !(in < out) && !(out < in))
                return std::fprintf(stderr, "cad_export: %s is the report %s: not written over\n",
                                    printable(options.output).c_str(), printable(report).c_str()),
                       kExitNotWritten;
    MergedReport merged = merge_reports(options.inputs);
    for (const std::string& line : merged.lines)
        std::fprintf(stderr, "cad_export: %s\n", printable(line).c_str());
    if (merged.text.empty()) return merged.status;
    if (!write_report(options.output, merged.text))
        return merged.status > 128 ? merged.status : graver(merged.status, kExitNotWritten);
    return merged.status;
}

}  // namespace

int run_cli(const std::vector<std::string>& args) {
    Options options;
    if (const std::optional<int> status = parse_options(args, options)) return *status;
    if (options.merge_reports) return run_merge(options);
    std::vector<Job> jobs;
    std::string error;
    if (!plan_jobs(options, jobs, error))
        return std::fprintf(stderr, "cad_export: %s\n", printable(error).c_str()),
               kExitInputRefused;
    // The scenes' places are the whole batch's; this run converts its share of it.
    ShareRun share;
    if (!take_share(options, jobs, share, error))
        return std::fprintf(stderr, "cad_export: %s\n", printable(error).c_str()),
               kExitInputRefused;
    if (options.list) return print_share_list(options, share), kExitComplete;
    // The preview reads the scene back: from a pipe or a device it cannot (parse_options leaves
    // one job to a preview).
    if (!options.preview.empty() && tool::is_special_file(jobs[0].output))
        return std::fprintf(stderr,
                            "cad_export: --preview draws the scene file, and %s is not a regular "
                            "file (see --help)\n",
                            printable(jobs[0].output).c_str()),
               kExitUsage;
    const BatchFiles files(jobs);
    jobs = std::move(share.jobs);
    if (!options.report.empty() && !options.output_dir.empty()) {
        // The report may go into the output folder, which the run makes anyway.
        std::error_code failed;
        std::filesystem::create_directories(std::filesystem::u8path(options.output_dir), failed);
    }
    if (!options.report.empty() && !place_checked("the report", options.report, files))
        return kExitNotWritten;
    if (!options.preview.empty() && !place_checked("the preview", options.preview, files))
        return kExitNotWritten;
    // A renderer that cannot be reached fails the run before any model is read.
    if (!options.live_model.empty() && !renderer_reachable(options.live_model, error))
        return std::fprintf(stderr, "cad_export: %s\n", printable(error).c_str()), kExitNotWritten;
    prepare_occ_runtime();
    end_run_on_interrupt();
    end_on_uncaught_out_of_memory(kExitNotWritten);
    // OpenCASCADE's readers print some complaints to std::cout, where the scene may go (-o -).
    const CoutToStderr complaints_aside;
    const bool batch = jobs.size() > 1 || options.recursive || !options.output_dir.empty() ||
                       options.share.count > 0 || !options.resume.empty();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers = options.jobs ? options.jobs : cores;
    if (!options.live_model.empty() || jobs.size() < 2) workers = 1;
    workers = static_cast<unsigned>(
        std::min<std::size_t>(workers, std::max<std::size_t>(1, jobs.size())));

    if (options.report == "-") g_lines = stderr;  // the standard output holds the report alone

    const Clock::time_point start = Clock::now();
    std::vector<FileResult> results;
    RunFacts run;
    run.workers = workers;
    // A batch runs in workers even on one job: an interrupt then stops them, and the report of
    // what finished is still written. --live keeps its one connection in this process.
    if (jobs.empty()) {
        // A share with no inputs, or all finished before: the report holds what there is.
    } else if (workers > 1 || (batch && options.live_model.empty())) {
        results = run_batch(jobs, options, files, workers, options.quiet, run.interrupted_by);
    } else {
        for (const Job& job : jobs) {
            results.push_back(convert_guarded(job, options, files, batch));
            if (batch) print_finished(results.back(), results.size(), jobs.size(), options.quiet);
        }
    }
    run.seconds = seconds_since(start);
    results = share_results(options, share, std::move(results), run);
    if (batch) print_summary(results, run.seconds, options.quiet);
    int status = run.interrupted_by ? 128 + run.interrupted_by : run_status(results);
    if (!options.report.empty() &&
        !write_report(options.report, report_text(results, options, run)) && status < 128)
        status = graver(status, kExitNotWritten);
    if (run.interrupted_by) return status;
    if (!options.preview.empty() && status != kExitComplete && status != kExitFacesLeftOut)
        std::fprintf(stderr, "cad_export: no preview: the scene was not written\n");
    else if (!options.preview.empty() && jobs.size() == 1 && !draw_preview(jobs[0].output, options))
        status = graver(status, kExitNotWritten);
    return status;
}

}  // namespace cad
