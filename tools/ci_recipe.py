#!/usr/bin/env python3
"""Runs the README's CI recipe as written.

  ci_recipe.py README REPO SCAN_BIN WORK [--deb DEB]

Two parts of the README's "In CI" section are taken as they stand:

- the baseline's round trip (the lines after "The round trip"): each "$ "
  command runs in one shell in WORK/transcript, with SCAN_BIN's folder on
  PATH, and prints what the README shows below it (the "LoadMesh:" lines
  aside, as the README says);
- the job (the first yaml block) and its build-from-source step (the second
  one): the steps with "run:" run as the job would run them, one bash -eo
  pipefail each, in a scratch git repository holding the demo mod as mymod
  and the baseline the round trip makes, with $GITHUB_PATH honoured between
  steps. A clean scan exits 0, one more broken mesh exits 1 with that mesh
  named in the log, and mending it exits 0. The job installs vellmark-scan
  itself: once from the sources (REPO, as vellmark/), and once from the
  .deb DEB when one is given and this runs as root.

Exits 1 with what differs.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("ci_recipe: " + message, file=sys.stderr)


def section(text, title):
    start = text.index("\n" + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def yaml_blocks(text):
    return re.findall(r"```yaml\n(.*?)```", text, re.S)


def steps_of(block):
    """The steps of a job's yaml, as dicts; run: >, run: | and run: TEXT."""
    steps = []
    lines = block.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"^(\s*)- (\w[\w-]*):\s?(.*)$", line)
        m2 = re.match(r"^(\s*)(\w[\w-]*):\s?(.*)$", line)
        if m:
            steps.append({})
            indent = len(m.group(1)) + 2
            key, value = m.group(2), m.group(3)
        elif m2 and steps and len(m2.group(1)) == indent:
            key, value = m2.group(2), m2.group(3)
        else:
            i += 1
            continue
        i += 1
        if value in (">", "|"):
            body = []
            while i < len(lines) and (lines[i].strip() == "" or len(lines[i]) - len(lines[i].lstrip()) > indent):
                body.append(lines[i].strip() if value == ">" else lines[i][indent + 2:])
                i += 1
            value = " ".join(b for b in body if b) if value == ">" else "\n".join(body).rstrip("\n") + "\n"
        steps[-1][key] = value
    return steps


def transcript_of(text):
    """The round trip: (command, expected lines) pairs."""
    start = text.index("The round trip")
    block = []
    for line in text[start:].split("\n")[1:]:
        if line.startswith("    "):
            block.append(line[4:])
        elif block and line.strip() == "":
            break
        elif block:
            break
    pairs = []
    for line in block:
        if line.startswith("$ "):
            pairs.append((line[2:], []))
        else:
            pairs[-1][1].append(line)
    return pairs


def run_transcript(pairs, work, scan_bin, repo):
    folder = os.path.join(work, "transcript")
    os.makedirs(os.path.join(folder, "examples"))
    shutil.copytree(os.path.join(repo, "examples", "demo-mod"), os.path.join(folder, "examples", "demo-mod"))
    marker = "@@vellmark-ci-recipe@@"
    script = "set +e\n"
    for command, _ in pairs:
        # Its stderr beside its stdout, as a terminal shows them; the
        # command's own redirections hold inside the group.
        script += "{ " + command + "\n} 2>&1\n__s=$?; echo " + marker + "; (exit $__s)\n"
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(scan_bin)) + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
    out = subprocess.run(["bash", "-c", script], cwd=folder, env=env, capture_output=True, text=True).stdout
    outputs = out.split(marker + "\n")
    for (command, expected), got in zip(pairs, outputs):
        lines = [l for l in got.split("\n") if l and not l.startswith("LoadMesh: ")]
        if lines != expected:
            fail("the round trip's \"$ %s\" printed:\n  %s\nwhere the README shows:\n  %s"
                 % (command, "\n  ".join(lines) or "(nothing)", "\n  ".join(expected) or "(nothing)"))
    return os.path.join(folder, "ci", "vellmark-baseline.sarif")


def make_sudo_shim(folder):
    """Off root, a sudo that installs nothing: it only checks that what the
    step asks apt-get to install is there."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "sudo")
    with open(path, "w") as f:
        f.write("#!/usr/bin/env bash\n"
                "[[ \"$1 $2\" == \"apt-get install\" ]] || { echo \"sudo shim: $*\" >&2; exit 1; }\n"
                "shift 2\n"
                "for p in \"$@\"; do [[ \"$p\" == -* ]] && continue\n"
                "  dpkg-query -W -f='${Status}' \"$p\" 2>/dev/null | grep -q 'install ok installed' ||"
                " { echo \"sudo shim: $p is not installed\" >&2; exit 1; }\n"
                "done\n")
    os.chmod(path, 0o755)


def run_job(steps, repo_dir, path_dirs):
    """Runs the steps with run:, in order, until one fails. Returns the scan
    step's (status, stderr) and the PATH the steps ended with."""
    github_path = os.path.join(repo_dir, ".github_path")
    open(github_path, "w").close()
    added = []
    scan = None
    for step in steps:
        if "run" not in step:
            continue
        env = dict(os.environ, GITHUB_PATH=github_path, LC_ALL="C.UTF-8", DEBIAN_FRONTEND="noninteractive",
                   PATH=os.pathsep.join(added + path_dirs))
        r = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail", "-c", step["run"]], cwd=repo_dir,
                           env=env, capture_output=True, text=True)
        with open(github_path) as f:
            added = [l.strip() for l in f if l.strip()][::-1]
        if "vellmark-scan" in step["run"] and "cmake" not in step["run"]:
            scan = (r.returncode, r.stderr)
        elif r.returncode != 0:
            fail("the step \"%s\" failed (exit %d):\n%s%s" % (step.get("name", "?"), r.returncode, r.stdout, r.stderr))
            return None, added + path_dirs
    return scan, added + path_dirs


def scenario_checks(steps, repo_dir, path_dirs, variant, expect_scan_at):
    mod = os.path.join(repo_dir, "mymod", "objects", "props")

    def damage():  # head -c 301 barrel.staticmesh, as the round trip does
        with open(os.path.join(mod, "barrel.staticmesh"), "rb") as f:
            head = f.read(301)
        with open(os.path.join(mod, "barrel_damaged.staticmesh"), "wb") as f:
            f.write(head)

    def mend():
        shutil.copyfile(os.path.join(mod, "lamp.staticmesh"), os.path.join(mod, "barrel_damaged.staticmesh"))

    cases = [("a clean scan", None, 0), ("one more broken mesh", damage, 1), ("the mesh mended", mend, 0)]
    for name, change, status in cases:
        if change:
            change()
        scan, final_path = run_job(steps, repo_dir, path_dirs)
        if scan is None:
            fail("%s, %s: the job did not reach its scan" % (variant, name))
            return
        code, err = scan
        if code != status:
            fail("%s, %s: the scan step exited %d, not %d:\n%s" % (variant, name, code, status, err))
        if status == 1 and "vellmark-scan: new: objects/props/barrel_damaged.staticmesh: unreadable: " not in err:
            fail("%s, %s: the log does not name the new broken mesh:\n%s" % (variant, name, err))
        found = shutil.which("vellmark-scan", path=os.pathsep.join(final_path))
        if found is None or os.path.realpath(found) != os.path.realpath(expect_scan_at):
            fail("%s: the scan step ran %s, not the one the job installed (%s)" % (variant, found, expect_scan_at))
        print("ci_recipe: %s, %s: the scan step exits %d" % (variant, name, code))


def scratch_repo(work, name, baseline, repo):
    repo_dir = os.path.join(work, name)
    shutil.copytree(os.path.join(repo, "examples", "demo-mod"), os.path.join(repo_dir, "mymod"))
    os.makedirs(os.path.join(repo_dir, "ci"))
    shutil.copyfile(baseline, os.path.join(repo_dir, "ci", "vellmark-baseline.sarif"))
    subprocess.run(["git", "init", "-q", repo_dir], check=True)
    return repo_dir


def main():
    args = sys.argv[1:]
    deb = None
    if "--deb" in args:
        i = args.index("--deb")
        deb = args[i + 1]
        del args[i:i + 2]
    readme, repo, scan_bin, work = args
    text = section(open(readme, encoding="utf-8").read(), "## In CI")
    blocks = yaml_blocks(text)
    if len(blocks) < 2:
        fail("the README's CI section has not the job and its build step as two yaml blocks")
        return 1
    job = steps_of(blocks[0])
    build = steps_of(blocks[1])
    install = [i for i, s in enumerate(job) if s.get("name") == "Install Vellmark"]
    if len(install) != 1 or len(build) != 1:
        fail("the job has no step \"Install Vellmark\" for the build step to take the place of")
        return 1

    baseline = run_transcript(transcript_of(text), work, scan_bin, repo)
    if not os.path.isfile(baseline):
        fail("the round trip made no ci/vellmark-baseline.sarif")
        return 1

    # Not the build's vellmark-scan: the job finds the one it installs.
    own = os.path.realpath(os.path.dirname(scan_bin))
    base_path = [d for d in os.environ["PATH"].split(os.pathsep) if d and os.path.realpath(d) != own]
    shims = []
    if os.geteuid() != 0:
        make_sudo_shim(os.path.join(work, "shim"))
        shims = [os.path.join(work, "shim")]

    source_steps = job[:install[0]] + build + job[install[0] + 1:]
    repo_dir = scratch_repo(work, "from-source", baseline, repo)
    os.symlink(os.path.abspath(repo), os.path.join(repo_dir, "vellmark"))
    scenario_checks(source_steps, repo_dir, shims + base_path, "built from source",
                    os.path.join(repo_dir, "vellmark-build", "bin", "vellmark-scan"))

    if deb is None:
        print("ci_recipe: the .deb variant is left out: no .deb given")
    elif os.geteuid() != 0:
        print("ci_recipe: the .deb variant is left out: it installs the package, which needs root")
    else:
        named = re.search(r"\./ci/(vellmark_[^ ]+\.deb)", job[install[0]]["run"])
        if not named or named.group(1) != os.path.basename(deb):
            fail("the job installs %s, but the package built is %s"
                 % (named.group(1) if named else "no .deb", os.path.basename(deb)))
        else:
            installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "vellmark"], capture_output=True,
                                       text=True).stdout
            repo_dir = scratch_repo(work, "from-deb", baseline, repo)
            shutil.copyfile(deb, os.path.join(repo_dir, "ci", named.group(1)))
            try:
                scenario_checks(job, repo_dir, base_path, "from the .deb", "/usr/bin/vellmark-scan")
            finally:
                if "install ok installed" not in installed:
                    subprocess.run(["apt-get", "remove", "-y", "-qq", "vellmark"], capture_output=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
