# Bash completion of scenora: its options, the standard view names after --view, the lighting
# modes after --lighting, sample counts after --samples, image files
# after --render, glTF files after --export, folders after --texture-path, and scene files (.kdf, .3ds, .asc, .nff in any case) elsewhere.
_scenora() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --view=top: bash splits the word at "=".
  if [[ $cur == = ]]; then
    cur=""
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  local options="--info --json --decode --render --view --frame --size --lighting --samples --headlight --lines --textures --thumbnail --texture-path --export --no-animation --help --version"
  case $prev in
    --render)
      _scenora_files '@(png|jpg|jpeg)'
      return
      ;;
    --export)
      _scenora_files '@(glb|gltf)'
      return
      ;;
    --view)
      mapfile -t COMPREPLY < <(compgen -W "front back left right top bottom" -- "$cur")
      return
      ;;
    --lighting)
      mapfile -t COMPREPLY < <(compgen -W "scene kit headlight fixed" -- "$cur")
      return
      ;;
    --samples)
      mapfile -t COMPREPLY < <(compgen -W "1 2 4 8 16" -- "$cur")
      return
      ;;
    --frame)
      return
      ;;
    --texture-path)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    --size)
      mapfile -t COMPREPLY < <(compgen -W "640x480 800x600 1024x768 1280x720 1920x1080" -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  _scenora_files '@(kdf|3ds|asc|nff)'
}

# Folders, and files whose extension matches the pattern without regard to case.
_scenora_files() {
  local IFS=$'\n'
  local nocase
  nocase=$(shopt -p nocaseglob nocasematch extglob)
  shopt -s nocasematch extglob
  local f
  COMPREPLY=()
  for f in $(compgen -f -- "$cur"); do
    if [[ -d $f || $f == *.$1 ]]; then
      COMPREPLY+=("$f")
    fi
  done
  eval "$nocase"
  compopt -o filenames 2>/dev/null
}

complete -F _scenora scenora
