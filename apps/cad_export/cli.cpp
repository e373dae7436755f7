/*
 * Runs the command line: options become jobs, the jobs become FileResults, and these decide the
 * printed lines, the report, the preview and the exit status. A Conversion takes one job from
 * input to finished scene; run_cli runs the jobs in turn in this process or spreads them over
 * worker processes that send their results back as JSON text. Standard output may carry the scene
 * itself, so std::cout is diverted during the run and the program's own lines choose their stream
 * explicitly. The destination is opened before the model is read, and the scene is started,
 * written and finished in that order.
 */
#include "cli.h"

#include <cerrno>
#include <chrono>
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

#include "batch_inputs.h"
#include "cad_reader.h"
#include "cli_options.h"
#include "file_result.h"
#include "input_file.h"
#include "interrupts.h"
#include "model_export.h"
#include "occ_guard.h"
#include "output_file.h"
#include "preview.h"
#include "progress_bar.h"
#include "sample_assembly.h"
#include "scene_target.h"
#include "worker_pool.h"

namespace cad {

namespace {

// The lines written to it go to the standard error stream, each after the program's name.
class ProgramLines : public std::streambuf {
  public:
    // Prints a last line that had no line break, which would otherwise be lost.
    ~ProgramLines() override { sync(); }

  protected:
    // No buffer is ever set, so characters written to the stream arrive here one at a time and
    // gather in line_ until a line break.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line_ += traits_type::to_char_type(c);
        if (line_.back() == '\n') sync();
        return c;
    }
    // An empty line_ prints nothing, so the flush of std::endl, which follows the line break that
    // already printed the line, adds no bare program name.
    int sync() override {
        if (!line_.empty()) std::fprintf(stderr, "cad_export: %s", line_.c_str());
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
    // lines_ is declared before saved_ and so is fully built when std::cout receives its address;
    // swapping the two members would break that.
    CoutToStderr() : saved_(std::cout.rdbuf(&lines_)) {}
    ~CoutToStderr() {
        std::cout.flush();
        // The old buffer goes back before lines_ is destroyed, or std::cout would keep a dangling
        // pointer.
        std::cout.rdbuf(saved_);
    }
    CoutToStderr(const CoutToStderr&) = delete;
    CoutToStderr& operator=(const CoutToStderr&) = delete;

  private:
    ProgramLines lines_;
    std::streambuf* saved_;
};

// The multiplication wraps modulo 2^32, which unsigned arithmetic defines. The name "a" gives
// 3826002220, and an empty name gives the starting value. The hash is of the name as given, so two
// spellings of one path get different numbers.
unsigned file_id(const std::string& name) {
    unsigned hash = 2166136261u;  // FNV-1a: a stable number per input for the scene header
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

// Builds one line from up to three pieces, so nothing else may print to the same stream in
// between. The triangle counts differ in that the first takes a part once and the placed one
// counts it per placement.
void print_stats(std::FILE* to, const std::string& where, const ExportOptions& options,
                 const ExportStats& s) {
    std::fprintf(to, "cad_export: wrote %s: %d parts, %d placements, %d faces, %d materials",
                 where.c_str(), s.parts, s.placements, s.faces, s.materials);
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
    // Keeps references to the job and the options, so both must outlive the object.
    Conversion(const Job& job, const Options& options, bool batch)
        : job_(job), options_(options), batch_(batch) {
        result_.input = job.input.empty() ? "sample assembly" : job.input;
        result_.output = !options.live_model.empty() ? "RayDeck model " + options.live_model
                         : job.output.empty()        ? std::string("-")
                                                     : job.output;
    }

    // Call it once per object: the result is moved out at the end. The total time is set after
    // convert returns, so failed conversions have one too.
    FileResult run() {
        const Clock::time_point start = Clock::now();
        result_.status = convert(start);
        result_.seconds.total = seconds_since(start);
        return std::move(result_);
    }

  private:
    // The message is recorded even in a batch, where the parent prints it later from the result.
    // The bar does not come back after a message; progress checks for that.
    void say(const std::string& line) {
        bar_.reset();  // its line is cleared before a message
        result_.messages.push_back(line);
        if (!batch_) std::fprintf(stderr, "cad_export: %s\n", line.c_str());
    }
    void say(const std::string& name, const std::string& message) { say(name + ": " + message); }

    int convert(Clock::time_point start);

    const Job& job_;
    const Options& options_;
    const bool batch_;
    FileResult result_;
    std::unique_ptr<ProgressBar> bar_;
};

// Stops at the first failure, with a message as its last act; print_summary relies on this when it
// quotes the last message as the cause. The cheap checks come first, so a missing input or a clash
// of names is found before any destination is opened.
int Conversion::convert(Clock::time_point start) {
    const std::string& input = job_.input;
    const bool sample = input.empty();
    const std::string& name = result_.input;
    if (!job_.conflict.empty()) return say(name, job_.conflict), kExitNotWritten;
    SceneTarget target;
    target.live_model = options_.live_model;
    target.output = job_.output.empty() ? "-" : job_.output;
    std::string error;
    if (!sample && input != "-" && !input_openable(input, error))
        return say(error), kExitInputRefused;
    // Compares with all inputs and not only this job's own, because in a batch one job's scene
    // could otherwise replace a file that another job has still to read.
    if (target.live_model.empty() && target.output != "-")
        for (const std::string& other : options_.inputs)
            if (same_file(target.output, other))
                return say(target.output + " is the input " + other + ": not written over"),
                       kExitNotWritten;
    // The error code is not looked at here: if the folder could not be made, opening the scene
    // just below fails and gives the message.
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
                           : std::filesystem::u8path(input).filename().u8string(),
            options_.exporting.surfaces == SurfaceMode::Nurbs, options_.quiet);
    std::mutex bar_mutex;
    std::optional<Clock::time_point> meshing_start;
    // Captures locals of this function by reference, so it must not be called after convert
    // returns. The lock covers both the bar and meshing_start, and the stage is compared as text
    // because two equal literals may have different addresses.
    auto progress = [&](const char* stage, double fraction) {
        const std::lock_guard<std::mutex> one_at_a_time(bar_mutex);
        if (!meshing_start && std::string(stage) == "meshing") meshing_start = Clock::now();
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
    // A copy, since options_ is const and shared by the jobs, while the callback belongs to this
    // conversion alone.
    ExportOptions exporting = options_.exporting;
    exporting.progress = progress;

    PreparedModel prepared;
    ExportStats stats;
    if (!prepare_model(model, exporting, prepared, stats, error))
        return say(name, error), kExitInputRefused;
    const Clock::time_point prepared_end = Clock::now();
    // The first "meshing" report splits the preparation in two. With reading done at 2.0 s,
    // meshing first reported at 2.5 and all prepared at 4.0, convert gets 0.5 s and mesh 1.5 s. If
    // meshing is never reported, the whole time counts as convert and mesh is 0.
    const Clock::time_point converted_end = meshing_start.value_or(prepared_end);
    result_.seconds.convert = std::chrono::duration<double>(converted_end - read_end).count();
    result_.seconds.mesh = std::chrono::duration<double>(prepared_end - converted_end).count();
    // Faces lost while reading count like those lost in preparation, so they also lead to
    // kExitFacesLeftOut. Their messages go in front, in the order things happened.
    stats.faces_left_out += read.faces_left_out;
    stats.problems.insert(stats.problems.begin(), read.problems.begin(), read.problems.end());

    if (!scene.start(static_cast<float>(prepared.meter_scale), exporting.camera ? kCameraName : "",
                     file_id(name)))
        return say(name, scene.error()), kExitNotWritten;
    write_model(prepared, exporting);
    // write_model returns nothing, so whether the scene was written is judged here alone.
    const bool written = scene.finish();
    result_.seconds.write = seconds_since(prepared_end);
    bar_.reset();  // the bar's line is cleared before the messages
    if (!written) return say(scene.error()), kExitNotWritten;

    // Set only after the scene is finished; on the earlier returns this flag and the counts below
    // keep their defaults.
    result_.exported = true;
    result_.parts = stats.parts;
    result_.placements = stats.placements;
    result_.faces = stats.faces;
    result_.materials = stats.materials;
    result_.surfaces = stats.surfaces;
    result_.faces_meshed = stats.faces_meshed;
    result_.faces_left_out = stats.faces_left_out;
    result_.triangles = stats.triangles;
    // Problems are told even with quiet, which silences only the statistics.
    for (const std::string& problem : stats.problems) say(name, problem);
    if (!options_.quiet && !batch_) {
        const std::string where = target.output == "-" && target.live_model.empty()
                                      ? std::string("the standard output")
                                      : result_.output;
        // With "-" as output the scene may occupy the standard output, and a line of text there
        // would corrupt it.
        print_stats(target.output == "-" ? stderr : stdout, where, exporting, stats);
    }
    return stats.faces_left_out > 0 ? kExitFacesLeftOut : kExitComplete;
}

// The graver of two statuses: a scene not written, then an input refused, then faces left out.
int graver(int a, int b) {
    auto rank = [](int status) {
        return status == kExitNotWritten     ? 3
               : status == kExitInputRefused ? 2
               : status == kExitFacesLeftOut ? 1
                                             : 0;
    };
    return rank(b) > rank(a) ? b : a;
}

// Out of memory or another failure of the tool itself, for one input.
FileResult convert_guarded(const Job& job, const Options& options, bool batch) {
    FileResult converted;
    const std::optional<std::string> failure =
        escaped_failure([&] { converted = Conversion(job, options, batch).run(); });
    if (!failure) return converted;
    FileResult result;
    result.input = job.input.empty() ? "sample assembly" : job.input;
    result.output = job.output;
    result.status = kExitNotWritten;
    result.messages.push_back(result.input + ": " + *failure);
    if (!batch) std::fprintf(stderr, "cad_export: %s\n", result.messages.back().c_str());
    return result;
}

bool succeeded(const FileResult& r) {
    return r.status == kExitComplete || r.status == kExitFacesLeftOut;
}

// The line of a finished file in a batch, and its messages after it.
void print_finished(const FileResult& r, std::size_t done, std::size_t total, bool quiet) {
    if (quiet && r.status == kExitComplete) return;
    std::FILE* to = succeeded(r) && r.messages.empty() ? stdout : stderr;
    std::fprintf(to, "cad_export: [%zu/%zu] %s: ", done, total, r.input.c_str());
    if (succeeded(r))
        std::fprintf(to, "%s %s: %d parts, %d faces, %lld triangles, %d faces left out (%.2f s)\n",
                     status_word(r.status).c_str(), r.output.c_str(), r.parts, r.faces, r.triangles,
                     r.faces_left_out, r.seconds.total);
    else
        std::fprintf(to, "%s (%.2f s)\n", status_word(r.status).c_str(), r.seconds.total);
    for (const std::string& message : r.messages)
        std::fprintf(to, "cad_export:   %s\n", message.c_str());
    // Shows progress file by file even when the stream is a pipe and would hold the text back.
    std::fflush(to);
}

void print_summary(const std::vector<FileResult>& results, double seconds, bool quiet) {
    std::size_t written = 0, short_of_faces = 0;
    long long left_out = 0;
    // Pointers into results, which stays unchanged while they are used.
    std::vector<const FileResult*> failures;
    for (const FileResult& r : results) {
        if (succeeded(r))
            ++written;
        else
            failures.push_back(&r);
        // The comparison adds 1 or 0, so this counts files, while left_out sums their faces.
        short_of_faces += r.faces_left_out > 0;
        left_out += r.faces_left_out;
    }
    if (!quiet || !failures.empty() || left_out > 0)
        std::fprintf(stderr,
                     "cad_export: %zu files: %zu scenes written (%zu with faces left out, %lld "
                     "faces in all), %zu failed, in %.1f s\n",
                     results.size(), written, short_of_faces, left_out, failures.size(), seconds);
    for (const FileResult* r : failures)
        std::fprintf(
            stderr, "cad_export: failed: %s: %s\n", r->input.c_str(),
            r->messages.empty() ? status_word(r->status).c_str() : r->messages.back().c_str());
}

// The report appears under its name only once complete, as a scene does; a failed write leaves
// no temporary file and names the system's reason.
bool write_report(const std::string& path, const std::vector<FileResult>& results, double seconds) {
    OutputFile file;
    std::string error, note;
    bool written = file.prepare(path, error, note);
    // The inner block closes the stream before commit runs, so the whole text has left the stream
    // by then.
    if (written) {
        std::ofstream out(file.library_path(), std::ios::binary | std::ios::trunc);
        // Cleared so that a value left by an earlier call is not reported as the cause of this
        // failure.
        errno = 0;
        out << report_text(results, seconds);
        // Forces buffered text out now; otherwise a full disk might show only on closing, after
        // the test below.
        out.flush();
        if (!out) {
            // Saved at once, because building the message may change errno.
            const int reason = errno;
            error = "cannot write " + path + ": " +
                    (reason != 0 ? std::strerror(reason) : "the write failed");
            written = false;
        }
    }
    written = written && file.commit(error);
    if (!written) std::fprintf(stderr, "cad_export: the report: %s\n", error.c_str());
    return written;
}

// Runs the jobs in worker processes; the results in the jobs' order.
std::vector<FileResult> run_in_parallel(const std::vector<Job>& jobs, Options options,
                                        unsigned workers, bool quiet) {
    // Several files at once keep the cores busy; meshing each on all of them would only contend.
    options.exporting.parallel = false;
    // Sized in advance because workers can finish in any order; a result goes to its job's index,
    // while finished counts arrivals for the "[3/10]" in the printed line.
    std::vector<FileResult> results(jobs.size());
    std::size_t finished = 0;
    std::string error;
    const bool ran = run_in_workers(
        jobs.size(), workers,
        [&](std::size_t i) { return to_json_text(convert_guarded(jobs[i], options, true)); },
        [&](std::size_t i, const WorkerEnd& end) {
            FileResult& r = results[i];
            // A worker that died leaves no readable text, so the result is filled in by hand. A
            // signal becomes 128 plus its number, as shells do it: signal 11 gives 139.
            if (!from_json_text(end.text, r)) {
                r.input = jobs[i].input;
                r.output = jobs[i].output;
                r.status = end.signal ? 128 + end.signal : kExitNotWritten;
                r.messages.push_back(end.signal ? "the worker ended by signal " +
                                                      std::to_string(end.signal)
                                                : "the worker ended without a result");
                if (end.signal == 0 && end.text.empty() && end.exit_status == 0)
                    r.messages.back() = "no worker could be started";
            }
            print_finished(r, ++finished, jobs.size(), quiet);
        },
        error);
    if (!ran)
        std::fprintf(stderr, "cad_export: cannot start a worker process: %s\n", error.c_str());
    return results;
}

}  // namespace

// The picture of --preview, drawn from the scene file just written; never over an input or the
// scene itself.
bool draw_preview(const std::string& scene, const Options& options) {
    for (const std::string& other : options.inputs)
        if (same_file(options.preview, other))
            return std::fprintf(stderr, "cad_export: %s is the input %s: not written over\n",
                                options.preview.c_str(), other.c_str()),
                   false;
    // The preview is drawn from the scene file, so writing the picture to the same path would
    // destroy its own source.
    if (same_file(options.preview, scene))
        return std::fprintf(stderr, "cad_export: --preview names the scene %s itself\n",
                            scene.c_str()),
               false;
    std::ostringstream out, err;
    const int status = inspect::run_preview(scene, options.preview, options.preview_width,
                                            options.preview_height, out, err, "cad_export");
    std::fputs(err.str().c_str(), stderr);
    // Written through stdio, since std::cout leads to the standard error stream while run_cli is
    // running.
    if (!options.quiet) std::fputs(out.str().c_str(), stdout);
    return status == 0;
}

int run_cli(const std::vector<std::string>& args) {
    Options options;
    // A status from parse_options ends the run at once, before any job is planned.
    if (const std::optional<int> status = parse_options(args, options)) return *status;
    std::vector<Job> jobs;
    std::string error;
    if (!plan_jobs(options, jobs, error))
        return std::fprintf(stderr, "cad_export: %s\n", error.c_str()), kExitInputRefused;
    // A renderer that cannot be reached fails the run before any model is read.
    if (!options.live_model.empty() && !renderer_reachable(options.live_model, error))
        return std::fprintf(stderr, "cad_export: %s\n", error.c_str()), kExitNotWritten;
    prepare_occ_runtime();
    end_run_on_interrupt();
    end_on_uncaught_out_of_memory(kExitNotWritten);
    // OpenCASCADE's readers print some complaints to std::cout, where the scene may go (-o -).
    const CoutToStderr complaints_aside;
    // One file still counts as a batch when it came from a recursive search or goes to an output
    // folder, so it gets the batch line and the summary.
    const bool batch = jobs.size() > 1 || options.recursive || !options.output_dir.empty();
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers = options.jobs ? options.jobs : cores;
    // A live model is a single destination, so its jobs run one after another whatever number was
    // asked for.
    if (!options.live_model.empty() || jobs.size() < 2) workers = 1;
    // No more workers than jobs: 8 cores and 3 files give 3. Without jobs this becomes 0, and the
    // loop below then has nothing to do.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));

    const Clock::time_point start = Clock::now();
    std::vector<FileResult> results;
    if (workers > 1) {
        results = run_in_parallel(jobs, options, workers, options.quiet);
    } else {
        // In this process the parallel setting stays as the user gave it; only run_in_parallel
        // turns it off.
        for (const Job& job : jobs) {
            results.push_back(convert_guarded(job, options, batch));
            if (batch) print_finished(results.back(), results.size(), jobs.size(), options.quiet);
        }
    }
    const double seconds = seconds_since(start);
    if (batch) print_summary(results, seconds, options.quiet);
    int status = kExitComplete;
    // A status above 128 stands for a worker ended by a signal and is taken directly, because
    // graver ranks it 0 and would drop it.
    for (const FileResult& r : results)
        status = r.status > 128 ? r.status : graver(status, r.status);
    // The report is written after failures too, as it also records the files that failed. Failing
    // to write it makes the run count as not written.
    if (!options.report.empty() && !write_report(options.report, results, seconds))
        status = graver(status, kExitNotWritten);
    // A scene with faces left out is still drawn. The preview needs exactly one job, since it
    // shows one scene, and a failed picture changes the exit status although the scene itself
    // stays.
    if (!options.preview.empty() && status != kExitComplete && status != kExitFacesLeftOut)
        std::fprintf(stderr, "cad_export: no preview: the scene was not written\n");
    else if (!options.preview.empty() && jobs.size() == 1 && !draw_preview(jobs[0].output, options))
        status = graver(status, kExitNotWritten);
    return status;
}

}  // namespace cad
