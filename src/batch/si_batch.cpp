// ferlan-batch for SI projects. The options mean what they mean for the
// classic model, in the SI model's units: --steps counts steps (each as
// long as the model chooses, at most --dt when given), --time runs to a
// model time instead; --hrr writes Q in kW and the energy budget; --dump,
// --vtk, --vtk-every, --probe/--csv and --checkpoint/--checkpoint-every/
// --restart write the SI model's own files. --set (the classic fields)
// and --ignite (an SI fire burns from t = 0) are refused.
#include "batch/si_batch.h"

#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/project_file.h"
#include "si/si_files.h"
#include "si/si_model.h"

namespace ferlan::batch {

namespace {

std::unique_ptr<TAtomicFile> Output(const std::string& path) {
    return path.empty() ? nullptr : std::make_unique<TAtomicFile>(path);
}

void SaveState(const std::string& path, const si::TSiModel& m) {
    SaveFileAtomically(path, [&](std::ostream& out) { si::WriteSiState(out, m); });
}

std::string Number(double v) { return RoundTripText(v); }

}  // namespace

bool RestartsSiModel(const Options& o) { return !o.restart.empty() && si::IsSiStateFile(o.restart); }

int RunSiProject(const Options& o, const TModel& project) {
    if (!o.set.empty()) throw InputError("--set is for the classic model's fields; an SI project takes none");
    if (o.ignite) throw InputError("--ignite is for the classic model; an SI project's fire burns from t = 0");
    si::TSiModel m;
    if (!o.restart.empty()) {
        std::ifstream in(o.restart, std::ios::binary);
        if (!in) throw InputError("cannot open '" + o.restart + "': " + SystemReason(errno));
        si::ReadSiState(in, m, o.restart);
    } else {
        m = si::MakeSiModel(project);
        if (o.hasDt) m.Numerics.MaxStep = o.dt;
    }
    int32_t pi = 0, pj = 0, pk = 0;
    if (o.hasProbe) {
        TModel sizes;
        sizes.N1 = m.N1, sizes.N2 = m.N2, sizes.N3 = m.N3;
        const Probe p = ProbeCell(o, sizes);
        pi = p.i, pj = p.j, pk = p.k;
    }
    const char sep = SystemDecimalSeparator();
    const std::unique_ptr<TAtomicFile> save = Output(o.save), csv = Output(o.csv), hrr = Output(o.hrr),
                                       vtk = Output(o.vtk), dump = Output(o.dump);
    std::vector<TPvdEntry> series;
    auto writeSeries = [&] {
        const std::string name = NumberedVtiName(o.vtkPrefix, m.Steps);
        SaveFileAtomically(name, [&](std::ostream& out) { si::WriteSiVti(out, m); });
        series.push_back({m.Time, std::filesystem::path(name).filename().string()});
        SaveFileAtomically(o.vtkPrefix + ".pvd", [&](std::ostream& out) { WritePvd(out, series); });
    };
    if (!o.checkpoint.empty()) Output(o.checkpoint);
    if (!o.checkpointEveryFile.empty()) Output(o.checkpointEveryFile);
    if (save) save->WriteAndCommit([&](std::ostream& out) { WriteProject(out, project, sep); });
    if (o.vtkEvery > 0) writeSeries();
    if (csv) {
        csv->Stream() << "step,time";
        for (const si::TSiFieldInfo& f : si::kSiFieldTable) csv->Stream() << ',' << f.Name;
        csv->Stream() << '\n';
    }
    if (hrr) hrr->Stream() << "step,time,hrr_kw,convective_kw,gas_heat_kj,released_kj,out_kj,difference_kj\n";
    InstallStopHandlers();
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t first = m.Steps;
    const double startTime = m.Time;
    for (;;) {
        if (StopSignal() != 0) break;
        if (o.hasTime ? m.Time >= o.time : m.Steps - first >= o.steps) break;
        // The last step of --time ends on the time asked for.
        const double q = si::SiFireRate(m, m.Time);
        si::SiStep(m, o.hasTime ? o.time - m.Time : 0.0);
        if (csv) {
            csv->Stream() << m.Steps << ',' << Number(m.Time);
            for (int f = 0; f < si::kSiFields; ++f)
                csv->Stream() << ',' << Number(si::SiFieldValue(m, si::TSiField(f), pi, pj, pk));
            csv->Stream() << '\n';
            csv->ThrowIfFailed();
        }
        if (hrr) {
            const double heat = si::SiGasHeat(m), budget = m.Released - m.HeatOut;
            hrr->Stream() << m.Steps << ',' << Number(m.Time) << ',' << Number(q / 1e3) << ','
                          << Number((1.0 - m.Settings.RadiativeFraction) * q / 1e3) << ',' << Number(heat / 1e3)
                          << ',' << Number(m.Released / 1e3) << ',' << Number(m.HeatOut / 1e3) << ','
                          << Number((heat - budget) / 1e3) << '\n';
            hrr->ThrowIfFailed();
        }
        if (o.vtkEvery > 0 && m.Steps % o.vtkEvery == 0) writeSeries();
        if (o.checkpointEvery > 0 && m.Steps % o.checkpointEvery == 0) {
            std::error_code ec;
            if (std::filesystem::exists(o.checkpointEveryFile, ec))
                std::filesystem::rename(o.checkpointEveryFile, o.checkpointEveryFile + ".1", ec);
            SaveState(o.checkpointEveryFile, m);
        }
        if (!std::isfinite(m.Last.Dt) || !std::isfinite(si::SiGasHeat(m))) {
            std::fprintf(stderr, "ferlan-batch: the SI model's fields stopped being finite at step %lld, t = %s s\n",
                         (long long)m.Steps, Number(m.Time).c_str());
            return 3;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (csv) csv->Commit();
    if (hrr) hrr->Commit();
    if (vtk) vtk->WriteAndCommit([&](std::ostream& out) { si::WriteSiVti(out, m); });
    if (dump) dump->WriteAndCommit([&](std::ostream& out) { si::WriteSiDump(out, m); });
    if (!o.checkpoint.empty()) SaveState(o.checkpoint, m);
    if (StopSignal() != 0) {
        std::fprintf(stderr, "ferlan-batch: stopped by %s after step %lld\n", StopSignal() == SIGINT ? "SIGINT" : "SIGTERM",
                     (long long)m.Steps);
        return 128 + StopSignal();
    }
    if (!o.quiet)
        std::printf("ferlan-batch: SI model, grid %d x %d x %d of %s m, %lld steps to t = %.6g s, %.3f ms/step, "
                    "%.2f times real time\n",
                    m.N1, m.N2, m.N3, Number(m.Settings.CellSize).c_str(), (long long)(m.Steps - first), m.Time,
                    m.Steps > first ? wall * 1e3 / double(m.Steps - first) : 0.0,
                    wall > 0.0 ? (m.Time - startTime) / wall : 0.0);
    return 0;
}

}  // namespace ferlan::batch
