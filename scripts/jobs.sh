# Sourced by the scripts: jobs is $JOBS, or the number of processors.
jobs=${JOBS:-$(nproc)}
case $jobs in
    '' | *[!0-9]* | 0)
        echo "JOBS must be a positive number, not '$jobs'" >&2
        exit 2
        ;;
esac
